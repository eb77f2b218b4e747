/*
 * The factory made here keeps the reason and returns it as the error of every call.
 */
#include "platform/encoder/encoder_sink.h"

namespace lumaquill::platform {

EncoderFactory make_refusing_encoder(std::string reason) {
  return [reason = std::move(reason)]() -> Result<std::unique_ptr<EncoderSink>> {
    return Error{reason};
  };
}

}  // namespace lumaquill::platform
