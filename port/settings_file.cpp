// The settings file: a small ini text with Portuguese sections, keys and
// comments, read leniently (anything not understood is skipped) and always
// rewritten whole.
#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>

#include "common/format.h"
#include "platform/file_replace.h"
#include "port/settings.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kMinWindowWidth = 320;
constexpr int kMinWindowHeight = 240;
constexpr int kMinResolution = 1, kMaxResolution = 4;
constexpr int kMinSensitivity = 1, kMaxSensitivity = 10;

// White space as the C library's isspace sees it in the "C" locale.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// White space, then an optional sign; the digits that follow as a magnitude.
// False when no digit follows; saturates at the largest u64.
bool signedMagnitude(std::string_view& text, bool& negative, u64& magnitude) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  // An unsigned from_chars takes no sign of its own, so "--5" has no digits.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec == std::errc::invalid_argument) return false;
  if (ec == std::errc::result_out_of_range) magnitude = std::numeric_limits<u64>::max();
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

// A decimal number as strtol reads it (text after the digits is ignored, a value
// without digits counts as 0), clamped to low .. high.
int clampedInteger(std::string_view text, int low, int high) {
  bool negative = false;
  u64 magnitude = 0;
  if (!signedMagnitude(text, negative, magnitude)) magnitude = 0;
  const s64 size = static_cast<s64>(std::min<u64>(magnitude, std::numeric_limits<s64>::max()));
  return static_cast<int>(std::clamp<s64>(negative ? -size : size, low, high));
}

// One "%d" of scanf; false when there are no digits or the number does not fit
// an int.
bool scanInt(std::string_view& text, int& value) {
  bool negative = false;
  u64 magnitude = 0;
  if (!signedMagnitude(text, negative, magnitude)) return false;
  const u64 limit = negative ? u64(std::numeric_limits<int>::max()) + 1 : u64(std::numeric_limits<int>::max());
  if (magnitude > limit) return false;
  value = negative ? static_cast<int>(-static_cast<s64>(magnitude)) : static_cast<int>(magnitude);
  return true;
}

// "<width>x<height>" (as scanf's "%dx%d"), at least 320 x 240; anything else
// leaves the size as it is.
void readWindowSize(Settings& s, std::string_view value) {
  int width = 0, height = 0;
  if (!scanInt(value, width) || !value.starts_with('x')) return;
  value.remove_prefix(1);
  if (!scanInt(value, height)) return;
  if (width < kMinWindowWidth || height < kMinWindowHeight) return;
  s.windowWidth = width;
  s.windowHeight = height;
}

bool isOne(std::string_view value) { return value == "1"; }

using Apply = void (*)(Settings&, std::string_view);

struct Entry {
  std::string_view section;
  std::string_view key;
  Apply apply;
};

// Every key outside the bindings, by section.
constexpr Entry kEntries[] = {
    {"disco", "iso", [](Settings& s, std::string_view v) { s.iso = std::string(v); }},
    {"janela", "tela_cheia", [](Settings& s, std::string_view v) { s.fullScreen = isOne(v); }},
    {"janela", "tamanho_janela", readWindowSize},
    {"janela", "proporcao", [](Settings& s, std::string_view v) { s.wide = v == "16:9"; }},
    {"janela", "resolucao",
     [](Settings& s, std::string_view v) { s.resolution = clampedInteger(v, kMinResolution, kMaxResolution); }},
    {"janela", "mostrar_fps", [](Settings& s, std::string_view v) { s.showFps = isOne(v); }},
    {"janela", "idioma",
     [](Settings& s, std::string_view v) {
       if (v == "pt" || v == "en") s.language = std::string(v);
     }},
    {"jogo", "ataque_no_alvo", [](Settings& s, std::string_view v) { s.attackTurn = isOne(v); }},
    {"jogo", "corrida", [](Settings& s, std::string_view v) { s.sprint = isOne(v); }},
    {"jogo", "filtro_textura", [](Settings& s, std::string_view v) { s.textureFiltering = isOne(v); }},
    {"jogo", "carregamento_rapido", [](Settings& s, std::string_view v) { s.fastLoading = isOne(v); }},
    {"jogo", "minimapa", [](Settings& s, std::string_view v) { s.minimap = isOne(v); }},
    {"mouse", "camera_com_mouse", [](Settings& s, std::string_view v) { s.mouseCamera = isOne(v); }},
    {"mouse", "sensibilidade",
     [](Settings& s, std::string_view v) {
       s.mouseSensitivity = clampedInteger(v, kMinSensitivity, kMaxSensitivity);
     }},
    {"mouse", "inverter_vertical", [](Settings& s, std::string_view v) { s.invertVertical = isOne(v); }},
};

constexpr std::string_view kKeyboardSection = "teclado";
constexpr std::string_view kControllerSection = "controle";

// A binding line of the keyboard or controller section; keys that name no
// action, and stick actions in the controller section, are ignored.
void readBinding(Settings& s, std::string_view section, std::string_view key, std::string_view value) {
  auto action = std::find_if(controlActions.begin(), controlActions.end(),
                             [key](const ControlAction& a) { return a.iniKey == key; });
  if (action == controlActions.end()) return;
  const auto index = static_cast<size_t>(action - controlActions.begin());
  if (section == kKeyboardSection) {
    s.keyboardKeys[index] = keyCodeFromName(value);
  } else if (index < s.padButtonMasks.size()) {
    s.padButtonMasks[index] = padButtonMask(value);
  }
}

void readEntry(Settings& s, std::string_view section, std::string_view key, std::string_view value) {
  if (section == kKeyboardSection || section == kControllerSection) {
    readBinding(s, section, key, value);
    return;
  }
  for (const Entry& e : kEntries)
    if (e.section == section && e.key == key) e.apply(s, value);
}

}  // namespace

void Settings::load(const std::filesystem::path& path) {
  iniPath = path;
  std::ifstream file(path, std::ios::binary);
  if (!file) return;
  std::string section;
  std::string raw;
  while (std::getline(file, raw)) {
    std::string_view line = raw;
    // An editor's byte-order mark (checked on every line, not only the first).
    if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    line = trimText(line);  // also drops the CR of a CR LF line
    if (line.empty() || line.starts_with('#')) continue;
    if (line.size() >= 2 && line.starts_with('[') && line.ends_with(']')) {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    readEntry(*this, section, trimText(line.substr(0, equals)), trimText(line.substr(equals + 1)));
  }
}

std::string Settings::fileText() const {
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += kLineEnd;
  };
  auto flag = [](bool b) { return b ? "1" : "0"; };

  line("# Configuracoes do port. Tudo isto tambem muda com F1 dentro do jogo.");
  line("# Teclado: letras, numeros, F1-F24, Num0-Num9, Enter, Espaco, Backspace, Tab, Esc, Shift, Ctrl,");
  line("# Alt, Cima, Baixo, Esquerda, Direita... Controle (Xbox): A, B, X, Y, LB, RB, LT, RT, Back, Start,");
  line("# LS, RS, Cima, Baixo, Esquerda, Direita. Vazio = nenhuma.");
  line("");
  line("[disco]");
  line("# A imagem do disco do jogo (QRMT-58219); vazio = o primeiro .iso desta pasta ou de uma acima");
  line("iso=" + iso);
  line("");
  line("[janela]");
  line(text::format("tela_cheia={}", flag(fullScreen)));
  line("# Tamanho da janela fora da tela cheia, em pixels (em tela cheia vale o do monitor)");
  line(text::format("tamanho_janela={}x{}", windowWidth, windowHeight));
  line(text::format("proporcao={}", wide ? "16:9" : "4:3"));
  line("# Resolucao do desenho: 1 = a do PS2; 2, 3 ou 4 = tantas vezes mais nitida (pesa mais na placa de");
  line("# video; vale ao abrir o jogo)");
  line(text::format("resolucao={}", resolution));
  line("# Quadros por segundo no canto superior direito (F9 liga e desliga)");
  line(text::format("mostrar_fps={}", flag(showFps)));
  line("# Idioma das opcoes e controles (F1): pt ou en / Language of the options and controls (F1): pt or en");
  line("idioma=" + language);
  line("");
  line("[jogo]");
  line("# Com um inimigo travado, os ataques viram para ele (vale ao abrir o jogo)");
  line(text::format("ataque_no_alvo={}", flag(attackTurn)));
  line("# L3 (apertar o analogico esquerdo) liga e desliga a corrida mais rapida (vale ao abrir o jogo)");
  line(text::format("corrida={}", flag(sprint)));
  line("# Texturas suavizadas como no PS2; 0 = pixels duros (vale ao abrir o jogo)");
  line(text::format("filtro_textura={}", flag(textureFiltering)));
  line("# Portas e telas de Loading sem esperar o tempo real; a musica e o som da porta somem");
  line(text::format("carregamento_rapido={}", flag(fastLoading)));
  line("# Mapa no canto da tela (F8 liga e desliga)");
  line(text::format("minimapa={}", flag(minimap)));
  line("");
  line("[mouse]");
  line("# O mouse gira a camera (o analogico direito); Esc solta o cursor, um clique na janela prende de novo");
  line(text::format("camera_com_mouse={}", flag(mouseCamera)));
  line("# De 1 a 10");
  line(text::format("sensibilidade={}", mouseSensitivity));
  line("# 1 = empurrar o mouse para a frente olha para baixo");
  line(text::format("inverter_vertical={}", flag(invertVertical)));
  line("");
  line(text::format("[{}]", kKeyboardSection));
  for (size_t a = 0; a < keyboardKeys.size(); ++a)
    line(text::format("{}={}", controlActions[a].iniKey, keyName(keyboardKeys[a])));
  line("");
  line(text::format("[{}]", kControllerSection));
  for (size_t a = 0; a < padButtonMasks.size(); ++a)
    line(text::format("{}={}", controlActions[a].iniKey, padButtonName(padButtonMasks[a])));
  return out;
}

void Settings::save() const {
  if (iniPath.empty()) return;
  std::error_code ec;
  replaceFileContents(iniPath, fileText(), ec);  // a failed save keeps the old file and says nothing
}
