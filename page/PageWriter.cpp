#include "page/PageWriter.h"

TPageWriter::TPageWriter(TStream& stream)
    : FStream(stream), FBuffer(std::make_unique_for_overwrite<char[]>(BufferSize))
{
}

TPageWriter::~TPageWriter() = default;

void TPageWriter::Flush()
{
    if (FUsed > 0)
        FStream.WriteBuffer({FBuffer.get(), FUsed});
    FUsed = 0;
}

void TPageWriter::AddPastTheBuffer(std::string_view bytes)
{
    Flush();
    if (bytes.size() < BufferSize) {
        Add(bytes);
        return;
    }
    // A line longer than the buffer goes out as it stands.
    FStream.WriteBuffer(bytes);
}
