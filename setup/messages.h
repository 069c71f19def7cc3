#pragma once
// The launcher's two messages, English first, an empty line, then Portuguese,
// and the caption both share.

namespace setup {

inline constexpr const wchar_t* kCaption = L"Morvaine: Orvenhal - Setup";

inline constexpr const wchar_t* kScriptMissingMessage =
    L"tools\\setup\\setup.ps1 was not found next to Setup.exe. Extract the whole zip and run it "
    L"from there.\n\n"
    L"tools\\setup\\setup.ps1 n\u00e3o foi encontrado ao lado do Setup.exe. Extraia o zip inteiro e "
    L"rode-o de l\u00e1.";

inline constexpr const wchar_t* kPowershellFailedMessage =
    L"Windows PowerShell could not be started.\n\n"
    L"N\u00e3o foi poss\u00edvel abrir o Windows PowerShell.";

}  // namespace setup
