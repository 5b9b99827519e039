#pragma once

// A ConstantScope over plain maps, standing in for the VM's const table.

#include <map>
#include <string>

#include "compiler/compiler.h"

namespace sqc::testing {

class MapConstantScope : public ConstantScope {
 public:
  Found lookup(std::string_view name, Literal& value) override {
    std::string key(name);
    if (auto it = constants.find(key); it != constants.end()) {
      value = it->second;
      return Found::Literal;
    }
    if (enums.count(key)) return Found::Enum;
    if (others.count(key)) return Found::Other;
    return Found::Nothing;
  }
  bool lookup_member(std::string_view name, std::string_view member, Literal& value) override {
    auto e = enums.find(std::string(name));
    if (e == enums.end()) return false;
    auto m = e->second.find(std::string(member));
    if (m == e->second.end()) return false;
    value = m->second;
    return true;
  }
  void define_constant(std::string_view name, const Literal& value) override {
    enums.erase(std::string(name));
    constants[std::string(name)] = value;
  }
  void define_enum(std::string_view name,
                   const std::vector<std::pair<std::string, Literal>>& members) override {
    constants.erase(std::string(name));
    auto& table = enums[std::string(name)];
    table.clear();
    for (const auto& [k, v] : members) table[k] = v;
  }

  std::map<std::string, Literal> constants;
  std::map<std::string, std::map<std::string, Literal>> enums;
  std::map<std::string, int> others;  // names holding non-literal values
};

}  // namespace sqc::testing
