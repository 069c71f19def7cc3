#pragma once
// A room model as lines of text, the form the python model of the map blocks
// prints too: "model NAME parents P..." and one "part ID: X,Y ..." line a part
// with the points' float bits in hexadecimal ("nan" for any NaN, whose payload
// is the host's choice).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "extras/room_model.h"

namespace testing_support {

inline std::string floatText(float f) {
  if (std::isnan(f)) return "nan";
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

inline std::string roomModelText(const std::string& name, const RoomModel& model) {
  std::string text = "model " + name + " parents";
  for (int16_t p : model.parents) text += " " + std::to_string(p);
  text += "\n";
  for (const RoomModelPart& part : model.parts) {
    text += "part " + std::to_string(part.id) + ":";
    for (const RoomModelPart::Point& p : part.triangles) text += " " + floatText(p.x) + "," + floatText(p.y);
    text += "\n";
  }
  return text;
}

inline std::string keyText(uint32_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", key);
  return text;
}

// Every cached model, by key.
template <typename Models>
std::string roomModelsText(const Models& models) {
  std::map<uint32_t, const RoomModel*> sorted;
  for (const auto& [key, model] : models) sorted[key] = &model;
  std::string text;
  for (const auto& [key, model] : sorted) text += roomModelText(keyText(key), *model);
  return text;
}

}  // namespace testing_support
