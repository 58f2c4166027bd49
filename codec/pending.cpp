// Code page families not built yet.
#include "codec/convert.h"

namespace tavolin::detail {

// Each of these factories throws CodecError with the same message that MakeFileDecoder and
// MakeFileEncoder use for an encoding they cannot handle, so callers see one error for every code
// page in these families.
std::unique_ptr<Decoder> MakeSingleByteDecoder(TEncConvId) { throw CodecError("Unknown encoding value"); }
std::unique_ptr<Encoder> MakeSingleByteEncoder(TEncConvId, ConvErrorMode) { throw CodecError("Unknown encoding value"); }
std::unique_ptr<Decoder> MakeDbcsDecoder(TEncConvId, ConvErrorMode) { throw CodecError("Unknown encoding value"); }
std::unique_ptr<Encoder> MakeDbcsEncoder(TEncConvId, ConvErrorMode) { throw CodecError("Unknown encoding value"); }
std::unique_ptr<Decoder> MakeSystemDecoder(TEncConvId, ConvErrorMode) { throw CodecError("Unknown encoding value"); }
std::unique_ptr<Encoder> MakeSystemEncoder(TEncConvId, ConvErrorMode) { throw CodecError("Unknown encoding value"); }

} // namespace tavolin::detail
