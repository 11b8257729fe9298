// The SD card of the simulated device through the file-system command, in both record
// variants, against a card folder on the host.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/FilePackets.h"
#include "tests/devsim/SimExchange.h"

namespace vorix::devsim {
namespace {

namespace fs = std::filesystem;
using simtest::Client;
using simtest::TestConfig;

constexpr uint8_t kRead = 1;
constexpr uint8_t kWrite = 2;
constexpr uint8_t kCreate = 10;  // write, create or truncate

// A scratch folder with a card folder and a neighbour outside it.
struct CardFolder {
    // Declared first because root, card and outside are initialised from it in declaration order;
    // moved below them, they would read a folder that is not constructed yet.
    testing::ScratchFolder scratch{"vorix-sd"};
    fs::path root = scratch.path();
    fs::path card = root / "card";
    fs::path outside = root / "outside";

    // Both folders must exist before a device is configured with card. Since outside is a sibling
    // of card, a path such as "../outside" would reach it if the device resolved it on the host.
    CardFolder() {
        fs::create_directories(card);
        fs::create_directories(outside);
    }
};

void WriteHostFile(const fs::path& path, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is on the host
    // before the next command goes to the device. Binary mode keeps the byte counts exact.
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so a comparison with non-empty
    // content also proves that the file exists.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tells three outcomes apart: no reply (answered is false), still working (answered and running),
// and finished, where the other fields are filled in. The default 0xFF keeps an unanswered or
// running command from passing as success, which is 0.
struct FileResult {
    bool running = false;
    bool answered = false;
    uint8_t result = 0xFF;
    uint32_t value4 = 0;
    uint32_t value20 = 0;
    uint32_t value24 = 0;
    std::vector<uint8_t> data;
};

// The computer's file commands: command blocks with a fresh sequence number each, or the
// previous datagram again (a retry or a poll).
class Sd {
  public:
    Sd(SimDevice& device, uint8_t variant)
        : client_(device),
          sizes_(variant == 1 ? wire::kSmallFileRecords : wire::kLargeFileRecords) {}

    const wire::FileRecordSizes& sizes() const { return sizes_; }

    // Builds the datagram into last_ and sends it through Again, so the first transmission and a
    // later repeat take the same route and carry the same bytes.
    FileResult Command(uint16_t sub, uint32_t argument2, uint16_t recordFlag, uint16_t byteCount,
                       const std::vector<uint8_t>& data) {
        wire::FileCommand command;
        // Incremented before use, so the first command carries 40001. The device tells a new
        // command from a repeat by this number; reusing it would return the earlier answer instead
        // of doing the work.
        command.sequence = ++sequence_;
        command.sub = sub;
        command.argument2 = argument2;
        command.recordFlag = recordFlag;
        command.byteCount = byteCount;
        // Sized for the command block plus the data before BuildFileCommand writes through the raw
        // pointer. The assign also clears what the previous, possibly longer, command left behind.
        last_.assign(wire::kFileCommandBlockLength + data.size(), 0);
        wire::BuildFileCommand(last_.data(), command, data.data(), data.size());
        return Again();
    }

    // Sends last_ unchanged, sequence number included. After a finished command this is a retry,
    // after a running one it is the next poll. At least one Command must come first, otherwise
    // there is nothing to repeat.
    FileResult Again() {
        FileResult result;
        const auto reply = client_.Send(last_);
        if (!reply) {
            return result;
        }
        result.answered = true;
        wire::FileReply parsed;
        switch (wire::ParseFileReply(reply->data(), reply->size(), 32, parsed)) {
            case wire::FileReplyStatus::kStillRunning:
                // The result code stays 0xFF here, so a caller has to look at running before it
                // judges result.
                result.running = true;
                return result;
            case wire::FileReplyStatus::kComplete:
                break;
            default:
                ADD_FAILURE() << "malformed file reply";
                return result;
        }
        result.result = parsed.result;
        result.value4 = parsed.value4;
        result.value20 = parsed.value20;
        result.value24 = parsed.value24;
        // Copies the bytes out, so the result can be kept and compared after reply has gone out of
        // scope.
        result.data.assign(parsed.data, parsed.data + parsed.dataLength);
        return result;
    }

    // Leaves zeroed room for a record in front of the path and ends the path with a zero byte.
    // With a record space of N, "a.txt" gives N + 6 bytes.
    static std::vector<uint8_t> Path(const std::string& path, size_t recordSpace) {
        std::vector<uint8_t> data(recordSpace, 0);
        data.insert(data.end(), path.begin(), path.end());
        data.push_back(0);
        return data;
    }

    FileResult Open(const std::string& path, uint8_t mode) {
        // The open mode travels in argument2, the same field that Seek uses for its position.
        return Command(wire::kFileOpen, mode, wire::kDeviceRecordOpenClose, 0,
                       Path(path, sizes_.file));
    }
    std::vector<uint8_t> Record(const FileResult& result) const {
        // Clamped to the data at hand: a failed open may bring back fewer bytes than a record, and
        // the range must not run past their end.
        return {result.data.begin(),
                result.data.begin() + std::min<size_t>(result.data.size(), sizes_.file)};
    }
    FileResult Write(const std::vector<uint8_t>& record, const std::string& bytes) {
        std::vector<uint8_t> data = record;
        data.insert(data.end(), bytes.begin(), bytes.end());
        // The byte count covers the file bytes alone, not the record in front of them. It is a
        // 16-bit field, so one write can carry at most 65535 bytes.
        return Command(wire::kFileWrite, 0, wire::kRecordSent, static_cast<uint16_t>(bytes.size()),
                       data);
    }
    FileResult Read(const std::vector<uint8_t>& record, uint16_t maximum) {
        // A read sends nothing but the record; the byte count field holds the most bytes wanted,
        // and the reply may bring fewer.
        return Command(wire::kFileRead, 0, wire::kRecordSent, maximum, record);
    }
    // The bytes behind the file record of a read.
    std::string Bytes(const FileResult& result) const {
        // Keeps the start of the range inside the data. A reply too short for a record therefore
        // looks the same as a read at the end of the file: both give an empty string.
        if (result.data.size() < sizes_.file) {
            return {};
        }
        return std::string(result.data.begin() + sizes_.file, result.data.end());
    }
    FileResult Seek(const std::vector<uint8_t>& record, uint32_t position) {
        return Command(wire::kFileSeek, position, wire::kRecordSent, 0, record);
    }
    FileResult Close(const std::vector<uint8_t>& record) {
        return Command(wire::kFileClose, 0, wire::kRecordSent, 0, record);
    }
    FileResult Delete(const std::string& path) {
        // Unlike Open, a delete puts the path at the start of a fixed 32-byte field with no record
        // space. The path must stay below 32 characters to leave a terminating zero; the longest
        // one used here has 26.
        std::vector<uint8_t> field(32, 0);
        std::copy(path.begin(), path.end(), field.begin());
        return Command(wire::kFileDelete, 0, 0, 0, field);
    }
    FileResult FreeSpace() {
        return Command(wire::kFileFreeSpace, 0, 0, 0, std::vector<uint8_t>(32, 0));
    }
    FileResult Format() { return Command(wire::kCardFormat, 0, 0, 0, {}); }

    struct Entry {
        std::string name;
        uint32_t size;
        uint8_t attributes;
    };
    // Opens a folder and reads entries until the empty name; the result code of the first
    // failing step otherwise.
    uint8_t List(const std::string& path, std::vector<Entry>& entries) {
        // Cleared on entry, so one vector can serve several listings without keeping names from
        // the previous folder.
        entries.clear();
        const FileResult opened =
            Command(wire::kDirectoryOpen, 0, 0, 0, Path(path, sizes_.directory));
        if (opened.result != 0) {
            return opened.result;
        }
        EXPECT_EQ(opened.data.size(), sizes_.directory);
        std::vector<uint8_t> directory = opened.data;
        // Bounds the loop in case the device never sends the empty name. A listing may hold up to
        // 99 entries, because the end marker takes a read of its own.
        for (int guard = 0; guard < 100; ++guard) {
            std::vector<uint8_t> data = directory;
            // Appends a zeroed entry area behind the directory record, giving the request the same
            // length as the reply expected below.
            data.resize(sizes_.directory + sizes_.entry, 0);
            const FileResult read = Command(wire::kDirectoryRead, 0, 0, 0, data);
            if (read.result != 0) {
                return read.result;
            }
            EXPECT_EQ(read.data.size(), sizes_.directory + sizes_.entry);
            // The record from this reply goes into the next request, so each read continues from
            // the latest state the device returned.
            directory.assign(read.data.begin(), read.data.begin() + sizes_.directory);
            // Within an entry the size is read from offset 0, the attribute byte from offset 8 and
            // the zero-terminated name from offset 9.
            const uint8_t* entry = read.data.data() + sizes_.directory;
            const std::string name(reinterpret_cast<const char*>(entry + 9));
            if (name.empty()) {
                return 0;
            }
            entries.push_back({name, GetU32(entry), entry[8]});
        }
        ADD_FAILURE() << "folder does not end";
        return 0xFF;
    }

  private:
    Client client_;
    wire::FileRecordSizes sizes_;
    uint16_t sequence_ = 40000;
    // The last datagram built by Command, kept whole for Again.
    std::vector<uint8_t> last_;
};

SimDeviceConfig CardConfig(const fs::path& card, uint8_t variant) {
    SimDeviceConfig config = TestConfig(2);
    config.sdCardFolder = card.string();
    config.fileSystemVariant = variant;
    // Makes a format answer "still running" twice, to the command itself and to the first repeat,
    // before the second repeat brings the result.
    config.sdFormatPolls = 2;
    // A cluster is 64 sectors of 512 bytes, or 32 KiB, and 1024 KiB / 32 KiB = 32. The cluster
    // sums in the free space and full card tests rest on this value.
    config.sdCapacityMiB = 1;  // 32 clusters of 64 sectors
    return config;
}

// Steps through the alphabet by 7, giving "ahovc..." and repeating after 26 characters. Data read
// from a wrong offset therefore differs from the expected text unless the error is a multiple of
// 26, which a constant fill would never show.
std::string Pattern(size_t count) {
    std::string text(count, ' ');
    for (size_t i = 0; i < count; ++i) {
        text[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    return text;
}

TEST(SimSdCard, CreateWriteSeekReadCloseInBothVariants) {
    for (const uint8_t variant : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "variant " << int{variant});
        CardFolder folder;
        SimDevice device(CardConfig(folder.card, variant));
        Sd sd(device, variant);
        const std::string content = Pattern(1000);

        const FileResult created = sd.Open("data.bin", kCreate);
        ASSERT_EQ(created.result, 0);
        ASSERT_EQ(created.data.size(), sd.sizes().file);
        // Split as 600 + 400 so that the second write has to continue at the position where the
        // first one ended.
        FileResult written = sd.Write(sd.Record(created), content.substr(0, 600));
        EXPECT_EQ(written.result, 0);
        EXPECT_EQ(written.value4, 600u);
        EXPECT_EQ(written.data.size(), sd.sizes().file);
        // The device's own record (flag 2): the bytes may come without record space.
        std::vector<uint8_t> tail(content.begin() + 600, content.end());
        written = sd.Command(wire::kFileWrite, 0, wire::kDeviceRecordTransfer, 400, tail);
        EXPECT_EQ(written.value4, 400u);
        // Closes with the record from the second write's reply, which must therefore carry a
        // usable record although its request held none.
        EXPECT_EQ(sd.Close(sd.Record(written)).result, 0);
        // A short-name card keeps 8.3 names upper-case, as FAT does.
        EXPECT_EQ(ReadHostFile(folder.card / (variant == 1 ? "DATA.BIN" : "data.bin")), content);

        const FileResult opened = sd.Open("DATA.bin", kRead);  // names match in any case
        ASSERT_EQ(opened.result, 0);
        const std::vector<uint8_t> record = sd.Record(opened);
        FileResult read = sd.Read(record, 512);
        EXPECT_EQ(read.value4, 512u);
        EXPECT_EQ(read.data.size(), sd.sizes().file + 512u);
        EXPECT_EQ(sd.Bytes(read), content.substr(0, 512));
        // From 900 just 100 of the 1000 bytes are left, so a read of 512 comes back short, and the
        // one after it succeeds with no bytes at all.
        EXPECT_EQ(sd.Seek(record, 900).result, 0);
        read = sd.Read(record, 512);
        EXPECT_EQ(sd.Bytes(read), content.substr(900));
        EXPECT_EQ(sd.Bytes(sd.Read(record, 512)), "");
        EXPECT_EQ(sd.Write(record, "x").result, 7) << "opened for reading only";
        EXPECT_EQ(sd.Close(record).result, 0);
        EXPECT_EQ(sd.Close(record).result, 9) << "closed twice";
        EXPECT_EQ(sd.Open("missing.bin", kRead).result, 4);
        // Neither the refused write, the second close nor the failed open may leave a handle
        // behind.
        EXPECT_EQ(device.files().card().openFiles(), 0u);
    }
}

TEST(SimSdCard, RepeatedSequenceIsAnsweredWithoutDoingItTwice) {
    CardFolder folder;
    SimDevice device(CardConfig(folder.card, 2));
    Sd sd(device, 2);
    const std::vector<uint8_t> record = sd.Record(sd.Open("log.txt", kCreate));

    const FileResult first = sd.Write(record, "abc");
    // Doing the write again would leave "abcabc" in the file; the host file checked below shows
    // that "abc" went in once.
    const FileResult retry = sd.Again();  // the reply was lost; the worker sends it again
    EXPECT_EQ(retry.result, first.result);
    EXPECT_EQ(retry.value4, 3u);
    EXPECT_EQ(retry.data, first.data);
    sd.Write(record, "def");  // a new sequence number is a new write
    EXPECT_EQ(ReadHostFile(folder.card / "log.txt"), "abcdef");

    sd.Seek(record, 0);
    sd.Close(record);
    const std::vector<uint8_t> reading = sd.Record(sd.Open("log.txt", kRead));
    const FileResult piece = sd.Read(reading, 4);
    // The repeat must not move the file position either. If it did, this answer would be "ef" and
    // the next read would find nothing.
    EXPECT_EQ(sd.Bytes(sd.Again()), "abcd") << "a repeated read returns the same bytes";
    EXPECT_EQ(sd.Bytes(sd.Read(reading, 4)), "ef");
    EXPECT_EQ(sd.Bytes(piece), "abcd");
    EXPECT_GE(device.files().counters().retries, 2u);
}

TEST(SimSdCard, ListsFoldersWithSizesAndAttributesInBothVariants) {
    for (const uint8_t variant : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "variant " << int{variant});
        CardFolder folder;
        WriteHostFile(folder.card / "001.ILD", Pattern(1234));
        WriteHostFile(folder.card / "A long name.txt", "12");
        fs::create_directories(folder.card / "SHOWS");
        WriteHostFile(folder.card / "SHOWS" / "002.ILD", Pattern(5));
        SimDevice device(CardConfig(folder.card, variant));
        Sd sd(device, variant);

        std::vector<Sd::Entry> entries;
        ASSERT_EQ(sd.List("", entries), 0);
        std::vector<std::string> names;
        for (const Sd::Entry& entry : entries) {
            names.push_back(entry.name);
        }
        // A long name does not fit the small entry record: the device does not see it.
        const std::vector<std::string> expected =
            variant == 1 ? std::vector<std::string>{"001.ILD", "SHOWS"}
                         : std::vector<std::string>{"001.ILD", "A long name.txt", "SHOWS"};
        // Fatal, because front() and back() below need a list that is not empty and rely on this
        // order: the file first, the folder last.
        ASSERT_EQ(names, expected);
        EXPECT_EQ(entries.front().size, 1234u);
        EXPECT_EQ(entries.front().attributes & 0x10, 0);
        // 0x10 is the directory bit of a FAT attribute byte.
        EXPECT_EQ(entries.back().attributes & 0x10, 0x10);

        ASSERT_EQ(sd.List("/SHOWS", entries), 0);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "002.ILD");
        EXPECT_EQ(entries[0].size, 5u);
        std::vector<Sd::Entry> none;
        EXPECT_EQ(sd.List("NOPE", none), 4);
    }
}

TEST(SimSdCard, FreeSpaceDeleteAndFormat) {
    CardFolder folder;
    SimDevice device(CardConfig(folder.card, 2));
    Sd sd(device, 2);
    FileResult space = sd.FreeSpace();
    EXPECT_EQ(space.result, 0);
    EXPECT_TRUE(space.data.empty());
    // value4 is the number of free clusters, here the whole empty card, and 64 matches the sectors
    // per cluster noted in CardConfig.
    EXPECT_EQ(space.value4, 32u);
    EXPECT_EQ(space.value20, 64u);
    EXPECT_EQ(space.value24, 34u);

    WriteHostFile(folder.card / "big.bin", Pattern(40 * 1024));  // two 32 KiB clusters
    fs::create_directories(folder.card / "DIR");
    WriteHostFile(folder.card / "DIR" / "in.txt", "x");
    // The 40 KiB file takes two clusters, the folder one, and the single byte in in.txt a whole
    // one, which leaves 28. The files were put there by the host, so the device must look at the
    // folder afresh.
    EXPECT_EQ(sd.FreeSpace().value4, 32u - 2 - 1 - 1);

    const std::vector<uint8_t> open = sd.Record(sd.Open("big.bin", kWrite));
    // Code 7 covers a refusal on something that exists, such as an open file or a filled folder,
    // while 4 means that the name was not found.
    EXPECT_EQ(sd.Delete("big.bin").result, 7) << "open files stay";
    sd.Close(open);
    EXPECT_EQ(sd.Delete("BIG.BIN").result, 0);
    EXPECT_EQ(sd.Delete("big.bin").result, 4);
    EXPECT_EQ(sd.Delete("DIR").result, 7) << "folder not empty";
    EXPECT_FALSE(fs::exists(folder.card / "big.bin"));

    // The format runs over two polls (the same datagram again), then reports success once.
    EXPECT_TRUE(sd.Format().running);
    EXPECT_TRUE(sd.Again().running);
    FileResult done = sd.Again();
    EXPECT_FALSE(done.running);
    EXPECT_EQ(done.result, 0);
    EXPECT_TRUE(done.data.empty());
    // One more repeat after the end returns the stored success. The counter below proves that it
    // did not start a second format.
    EXPECT_EQ(sd.Again().result, 0);
    EXPECT_EQ(device.files().counters().formats, 1u);
    EXPECT_TRUE(fs::is_empty(folder.card));
    EXPECT_TRUE(fs::exists(folder.outside));
}

TEST(SimSdCard, WritesStopWhenTheCardIsFull) {
    CardFolder folder;
    SimDevice device(CardConfig(folder.card, 2));
    Sd sd(device, 2);
    WriteHostFile(folder.card / "fill.bin", Pattern(31 * 32 * 1024));  // 31 of 32 clusters
    const std::vector<uint8_t> record = sd.Record(sd.Open("last.bin", kCreate));
    // Position 32668 is 100 bytes before the end of the file's first cluster. The rest of the 500
    // bytes would need a second cluster, and the card has none left.
    ASSERT_EQ(sd.Seek(record, 32 * 1024 - 100).result, 0);
    const FileResult written = sd.Write(record, Pattern(500));
    // A full card is not reported as an error: the result is 0 and the short count in value4 is
    // the sole sign, so a caller must compare it with what it sent.
    EXPECT_EQ(written.result, 0);
    EXPECT_EQ(written.value4, 100u) << "only the last free cluster is left";
}

TEST(SimSdCard, NoCardAnswersThreeToEverything) {
    CardFolder folder;
    // Covers a card that is not configured and one whose configured folder does not exist; both
    // have to behave like an empty slot.
    for (const std::string& card : {std::string(), (folder.root / "absent").string()}) {
        SCOPED_TRACE(card.empty() ? "no folder" : "missing folder");
        SimDeviceConfig config = CardConfig(card, 2);
        SimDevice device(config);
        Sd sd(device, 2);
        std::vector<Sd::Entry> entries;
        EXPECT_EQ(sd.Open("a.txt", kCreate).result, 3);
        // No open can succeed to supply a record, so a zeroed one is sent. The answer 3 shows that
        // the missing card is reported ahead of any complaint about the record.
        EXPECT_EQ(sd.Close(std::vector<uint8_t>(552, 0)).result, 3);
        EXPECT_EQ(sd.FreeSpace().result, 3);
        EXPECT_EQ(sd.List("", entries), 3);
        EXPECT_EQ(sd.Delete("a.txt").result, 3);
        const FileResult format = sd.Format();
        // Without a card the format fails in its first answer instead of asking to be polled.
        EXPECT_FALSE(format.running);
        EXPECT_EQ(format.result, 3);
    }
}

TEST(SimSdCard, PathsNeverLeaveTheCardFolder) {
    CardFolder folder;
    WriteHostFile(folder.outside / "secret.txt", "secret");
    fs::create_directory_symlink(folder.outside, folder.card / "link");
    fs::create_symlink(folder.outside / "secret.txt", folder.card / "alias.txt");
    SimDevice device(CardConfig(folder.card, 2));
    Sd sd(device, 2);

    // Covers parent steps in several positions, backslashes, links to a folder and to a file, a
    // drive prefix and a leading dot. The last two would not leave the card, yet they get the same
    // 6: such forms are refused, not resolved.
    const char* paths[] = {"../outside/secret.txt",
                           "/../outside/secret.txt",
                           "a/../../outside/secret.txt",
                           "..\\outside\\secret.txt",
                           "link/secret.txt",
                           "alias.txt",
                           "0:/x.txt",
                           "./x.txt"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(sd.Open(path, kRead).result, 6);
        // The create mode matters most here, since following a link would truncate the file
        // outside. The content check at the end of the test would reveal that.
        EXPECT_EQ(sd.Open(path, kCreate).result, 6);
        EXPECT_EQ(sd.Delete(path).result, 6);
    }
    std::vector<Sd::Entry> entries;
    EXPECT_EQ(sd.List("link", entries), 6);
    EXPECT_EQ(sd.List("..", entries), 6);
    ASSERT_EQ(sd.List("/", entries), 0);
    EXPECT_TRUE(entries.empty()) << "symbolic links are not listed";
    // A host path is a card path: it names nothing on the card.
    EXPECT_EQ(sd.Open("/etc/passwd", kRead).result, 5);

    EXPECT_EQ(sd.Format().running, true);
    sd.Again();
    EXPECT_EQ(sd.Again().result, 0);
    EXPECT_EQ(ReadHostFile(folder.outside / "secret.txt"), "secret");
    // The format removed the link itself, not what it pointed to.
    EXPECT_EQ(fs::symlink_status(folder.card / "link").type(), fs::file_type::not_found);
}

}  // namespace
}  // namespace vorix::devsim
