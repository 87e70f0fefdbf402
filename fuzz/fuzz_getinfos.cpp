// libFuzzer target: clsPartFile::GetInfos over arbitrary bytes.
//
// The reader takes a path, so each input is written to one file in a RAM-backed directory and read
// from there twice on the same record: as the scan reads it, then with partial hashes and gap tags
// (the second read also runs the speed bookkeeping that carries over from the first).
#include "clsPartFile.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string g_path;

// Each read half a minute after the one before, so the second read measures a speed.
class SteppingClock : public SteadyClock {
public:
    qint64 msecs() const override { return m_now += 30000; }

private:
    mutable qint64 m_now = 0;
};

void touch(const clsPartFile &r) {
    // Use every value the scan and the publisher read, so nothing is left unchecked.
    qint64 sink = 0;
    for (qint64 v : {qint64(r.Speed()), qint64(r.Size()), qint64(r.SizeCopied()), qint64(r.PercentComplete()),
                     qint64(r.FirstGap()), qint64(r.TotalMissing()), qint64(r.BlockComplete()),
                     qint64(r.NumberMetaTags()), qint64(r.NumberPartialHashes()), qint64(r.Version()),
                     qint64(r.TimerTicks())})
        sink += v;
    sink += r.FileName().size() + r.FileType().size() + r.FileFormat().size() + r.Status().size() +
            r.Priority().size() + r.id().size() + r.PartDate().size() + r.PartialHashes().size();
    for (const clsFileGap &g : r.Gaps())
        sink += qint64(g.GapStart()) + g.GapEnd() + g.GapBytesMissing() + g.GapNumber();
    sink += r.TempFileNameExist() + r.DataFileExists();
    static volatile qint64 keep;
    keep = sink;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *base = std::getenv("FUZZ_TMPDIR");
    if (!base)
        base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    g_path = std::string(base) + "/vellamor-fuzz-" + std::to_string(getpid()) + ".part.met";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = std::fopen(g_path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);

    const QString path = QString::fromStdString(g_path);
    // First as the scan reads (no hashes, no gaps), then with both on, on the same record.
    static const SteppingClock clock;
    clsPartFile r;
    r.setClock(&clock);
    r.GetInfos(path);
    touch(r);
    r.GetInfos(path, true, true);
    touch(r);
    // The text decoder on its own, without a file around it.
    (void)clsPartFile::BytesToText(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
