// The catalog the fuzz targets of the tools' decoding and typed input read:
// the test description of every parameter type, loaded once.
//
// For a fuzz target's one thread.
#ifndef TOOLS_FBKIT_GEN_FUZZ_ALL_TYPES_CATALOG_H
#define TOOLS_FBKIT_GEN_FUZZ_ALL_TYPES_CATALOG_H

#include <string>

#include "tools/fbkit_gen/fblock_catalog.h"

inline const CZvFBlockCatalog& ZvAllTypesCatalog() {
  static const CZvFBlockCatalog* catalog = [] {
    auto* c = new CZvFBlockCatalog;
    std::string error;
    if (!c->load(ZV_ALL_TYPES_XML, error)) __builtin_trap();
    return c;
  }();
  return *catalog;
}

#endif  // TOOLS_FBKIT_GEN_FUZZ_ALL_TYPES_CATALOG_H
