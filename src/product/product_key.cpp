#include "product/product_key.h"

// Placeholders until the product key writers land.
bool SetRegistryEntry(const wchar_t*, const wchar_t*) { return false; }
bool DeleteRegistryEntry(const wchar_t*) { return false; }
bool AddRemoveTDMVersionInRegistry(bool) { return false; }
