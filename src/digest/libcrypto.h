#pragma once

#include "core/error.h"

namespace tarn::digest {

// The handle of libcrypto, opened on the first call and kept for the rest of the process.
// tarn resolves the few functions it needs at run time instead of linking the library, which
// would add its load time to every start. The error reads "loading libcrypto: <reason>".
Result<void*> LibCrypto();

// The address of libcrypto's function name, or the error "loading libcrypto: <reason>".
Result<void*> CryptoSymbol(void* lib, const char* name);

}  // namespace tarn::digest
