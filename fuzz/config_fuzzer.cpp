// libFuzzer entry: any bytes through the configuration decoder must end in a record or an
// error, never a crash, a hang or unbounded memory.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config.h"
#include "quote.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  orvan::AppConf conf;
  orvan::Error err = orvan::decodeConf(bytes, conf);
  // The path quoting sees arbitrary bytes as well.
  (void)orvan::quoteText(bytes);
  (void)err;
  return 0;
}
