// A main() for the fuzz target when libFuzzer is not at hand: runs every file
// of the given corpus folders (or the given files), then pseudo-random inputs
// and mutations of a sound record file, all from a fixed seed, so every run
// feeds the same inputs.
//
//   fuzz_records [--count N] [--seed S] [folder or file]...
//
// N (default 2000) is the number of random inputs and, again, of mutations.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int inputs = 0;

void run(const QByteArray& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    ++inputs;
}

void runFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fuzz_records: cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    run(file.readAll());
}

// Pieces that matter to the reader: the marker, line ends, digits, signs,
// blanks, Shift-JIS lead and trail bytes, a number too large for 32 bits.
const QByteArray pieces[] = {
    QByteArray("\x81\x9F", 2), "\r\n", "\n", "\r", "0", "7", "59", "-", "+", " ",
    QByteArray("\x81", 1), QByteArray("\x9F", 1), QByteArray("\xE0", 1), QByteArray("\xFC", 1),
    QByteArray("\x82\xA0", 2), QByteArray("\0", 1), "2147483648", "99999999999", "2024/04/01",
};

using Rng = std::mt19937;

std::size_t below(Rng& rng, std::size_t n)
{
    return n ? rng() % n : 0;
}

QByteArray randomInput(Rng& rng)
{
    QByteArray out;
    const std::size_t length = below(rng, 4) == 0 ? below(rng, 8192) : below(rng, 512);
    while (std::size_t(out.size()) < length) {
        if (below(rng, 3) == 0)
            out += char(rng());
        else
            out += pieces[below(rng, std::size(pieces))];
    }
    return out;
}

// A record file as the program writes it, with some records filled in.
QByteArray soundRecordFile()
{
    const QByteArray marker("\x81\x9F", 2);
    QByteArray out;
    for (int k = 0; k < 200; ++k) {
        if (k % 7 == 3)
            out += marker + "2024/04/" + QByteArray::number(1 + k % 28) + marker + QByteArray::number(k * 13);
        else
            out += marker + marker;
        out += "\r\n";
    }
    return out + "\r\n \r\n \r\n";
}

QByteArray mutated(QByteArray data, Rng& rng)
{
    const int edits = 1 + int(below(rng, 8));
    for (int e = 0; e < edits; ++e) {
        const qsizetype at = qsizetype(below(rng, std::size_t(data.size()) + 1));
        const qsizetype span = qsizetype(below(rng, 64));
        switch (below(rng, 6)) {
        case 0: // flip a bit
            if (at < data.size())
                data[at] = char(data[at] ^ (1 << below(rng, 8)));
            break;
        case 1: // put in a piece
            data.insert(at, pieces[below(rng, std::size(pieces))]);
            break;
        case 2: // overwrite a byte with a piece's first byte
            if (at < data.size())
                data[at] = pieces[below(rng, std::size(pieces))].at(0);
            break;
        case 3: // cut a range out
            data.remove(at, span);
            break;
        case 4: // repeat a range
            data.insert(at, data.mid(at, span));
            break;
        default: // cut the file short
            data.truncate(at);
            break;
        }
    }
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    long count = 2000;
    unsigned seed = 20240401;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--count") && i + 1 < argc) {
            count = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == QLatin1String("--seed") && i + 1 < argc) {
            seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (QFileInfo(arg).isDir()) {
            const QDir folder(arg);
            for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
                runFile(folder.filePath(name));
        } else {
            runFile(arg);
        }
    }

    Rng rng(seed);
    for (long i = 0; i < count; ++i)
        run(randomInput(rng));
    const QByteArray sound = soundRecordFile();
    run(sound);
    for (long i = 0; i < count; ++i)
        run(mutated(sound, rng));

    std::printf("fuzz_records: %d inputs, every rule held\n", inputs);
    return 0;
}
