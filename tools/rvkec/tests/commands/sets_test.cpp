// SPDX-License-Identifier: MIT
// Recovery sets end to end: a folder tree protected as one set, damaged in
// every way a file can be, and restored byte for byte under its names;
// hostile file tables that must not make repair write outside the base;
// and what protect refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "checksums/crc.h"
#include "commands/common.h"
#include "common/errors.h"
#include "format2/engine.h"
#include "sets/file_table.h"
#include "support/run_tool.h"

namespace rvktool {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using rvkec::tool::kExitDamaged;
using rvkec::tool::kExitError;
using rvkec::tool::kExitOk;
using rvkec::tool::kExitRepairable;

// The t can follow the escape directly because it is no hex digit; a letter from a to f in its
// place would be read as part of \xa9.
const std::string kAcute = "\xc3\xa9t\xc3\xa9"; // "été"

// The tree: files of several sizes (one not even a sector), empty files, a
// folder in a folder, an empty folder, names with spaces and non-ASCII bytes.
struct Tree {
    // Keys use / between folders. A folder that holds a file needs no entry of its own, since make
    // creates each file's parent folders.
    std::map<std::string, Bytes> files; // relative to the tree's folder
    // Keyed like files. A file with no entry here counts as 0644, both when make writes it and
    // when expectTree checks it.
    std::map<std::string, mode_t> modes;
    std::vector<std::string> emptyFolders;
};

// Each file with bytes has a seed of its own, so content restored under the wrong name compares
// unequal. The sizes add up to 47100 bytes, against which the tests below weigh their damage and
// their -r value.
Tree sampleTree()
{
    Tree t;
    t.files["a.bin"] = randomBytes(20000, 1);
    t.files["sub/with space.txt"] = randomBytes(6000, 2);
    t.files["sub/deep/" + kAcute] = randomBytes(9000, 3);
    t.files["empty"] = {};
    t.files["sub/empty too"] = {};
    t.files["cut.dat"] = randomBytes(12000, 4);
    t.files["small"] = randomBytes(100, 5);
    t.modes["cut.dat"] = 0640;
    t.modes["small"] = 0600;
    t.emptyFolders = {"nothing here"};
    return t;
}

// Writes the tree under root, which need not exist: the parent of a top-level name is root itself.
// Folders already there are no error, so files may share one.
void make(const Tree& t, const fs::path& root)
{
    for (const auto& [name, bytes] : t.files) {
        fs::create_directories((root / name).parent_path());
        writeFile((root / name).string(), bytes);
        // The chmod that follows sets the bits exactly, whatever the umask left at creation, which
        // lets expectTree compare them for equality.
        const auto m = t.modes.find(name);
        ::chmod((root / name).c_str(), m == t.modes.end() ? 0644 : m->second);
    }
    for (const std::string& f : t.emptyFolders) fs::create_directories(root / f);
}

// Every file of the tree there with its bytes and permission bits, and
// every empty folder.
void expectTree(const Tree& t, const fs::path& root)
{
    // Walks the expected names only, so other files under root, such as the .damaged copies or a
    // renamed file left in place, do not fail the check.
    for (const auto& [name, bytes] : t.files) {
        SCOPED_TRACE(name);
        // symlink_status does not follow a link, so a link to a file with the right bytes fails
        // here. ASSERT leaves this function only; the calling test goes on.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(root / name)));
        EXPECT_EQ(readFile((root / name).string()), bytes);
        struct stat st {};
        ASSERT_EQ(::stat((root / name).c_str(), &st), 0);
        const auto m = t.modes.find(name);
        // The mask 07777 takes in the set-user-ID, set-group-ID and sticky bits, so one of them
        // set by mistake shows up too.
        EXPECT_EQ(st.st_mode & 07777, m == t.modes.end() ? 0644u : m->second);
    }
    for (const std::string& f : t.emptyFolders) EXPECT_TRUE(fs::is_directory(root / f)) << f;
}

// Runs the tool with dir as its working folder, so tests can pass relative paths and find them
// unchanged in the output. Each argument is quoted by itself, and a failed cd keeps the tool from
// running in another folder.
ToolRun inDir(const ScratchDir& dir, const std::vector<std::string>& args)
{
    std::string script = "cd " + q(dir.path().string()) + " && \"$RVKEC\"";
    for (const auto& a : args) script += ' ' + q(a);
    return runScript(script);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SetRepair, EveryFileOfADamagedTreeIsRestoredUnderItsName)
{
    ScratchDir dir;
    const Tree tree = sampleTree();
    const fs::path root = dir.path() / "tree";
    make(tree, root);
    // The damage below takes 20000 bytes of a.bin, 2000 of the zeroed file and 11000 of cut.dat:
    // 33000 of 47100, about 70%. A set with much less recovery data could not restore it.
    ASSERT_EQ(inDir(dir, {"protect", "-q", "-r", "100%", "-o", "tree.rvk", "tree"}).status, kExitOk);
    ASSERT_EQ(inDir(dir, {"verify", "-q", "tree.rvk"}).status, kExitOk);
    // Read before the damage: writeFile below gives the file a new time, so the comparison after
    // repair holds only if the recorded time was put back.
    const auto modified = fs::last_write_time(root / "sub/with space.txt");

    // A file deleted, another zeroed in part, a third cut short, an empty
    // file and an empty folder removed.
    fs::remove(root / "a.bin");
    Bytes zeroed = tree.files.at("sub/with space.txt");
    // Bytes 1000 to 2999 are zeroed and the size stays 6000, so this damage cannot be told from
    // the file's length.
    std::fill(zeroed.begin() + 1000, zeroed.begin() + 3000, 0);
    writeFile((root / "sub/with space.txt").string(), zeroed);
    fs::resize_file(root / "cut.dat", 1000);
    fs::remove(root / "empty");
    // remove deletes a folder only when it is empty, which this one is by the way the tree is
    // built.
    fs::remove(root / "nothing here");

    const ToolRun verify = inDir(dir, {"verify", "--json", "tree.rvk"});
    EXPECT_EQ(verify.status, kExitRepairable) << verify.err;
    // The entries are matched as raw text, so the order of the keys and the lack of spaces in the
    // JSON matter. The paths start with tree/ because the base is the folder that holds tree.rvk.
    for (const char* entry : {R"("path":"tree/a.bin","type":"file","size":20000,"found":"missing")",
                              R"("path":"tree/cut.dat","type":"file","size":12000,"found":"damaged")",
                              R"("path":"tree/empty","type":"file","size":0,"found":"missing")",
                              R"("path":"tree/nothing here","type":"folder","size":0,"found":"missing")",
                              R"("path":"tree/small","type":"file","size":100,"found":"intact")"})
        EXPECT_TRUE(contains(verify.out, entry)) << entry << "\n" << verify.out;

    const ToolRun repair = inDir(dir, {"repair", "tree.rvk"});
    EXPECT_EQ(repair.status, kExitOk) << repair.out << repair.err;
    expectTree(tree, root);
    // The damaged copies kept; a file restored from nothing has none.
    EXPECT_EQ(readFile((root / "sub/with space.txt.damaged").string()), zeroed);
    EXPECT_EQ(readFile((root / "cut.dat.damaged").string()).size(), 1000u);
    EXPECT_FALSE(fs::exists(root / "a.bin.damaged"));
    EXPECT_EQ(fs::last_write_time(root / "sub/with space.txt"), modified) << "its time restored";
    EXPECT_EQ(inDir(dir, {"verify", "-q", "tree.rvk"}).status, kExitOk);
    // A second run must find its own result intact, which shows that repair settles and does not
    // go on rewriting files.
    const ToolRun again = inDir(dir, {"repair", "tree.rvk"});
    EXPECT_EQ(again.status, kExitOk);
    EXPECT_TRUE(contains(again.out, "nothing to repair")) << again.out;
}

TEST(SetRepair, DamageBeyondTheCodeIsReportedAndNothingIsWritten)
{
    ScratchDir dir;
    const Tree tree = sampleTree();
    make(tree, dir.path() / "tree");
    ASSERT_EQ(inDir(dir, {"protect", "-q", "-r", "5%", "-o", "tree.rvk", "tree"}).status, kExitOk);
    // With cut.dat this loses 32000 of 47100 bytes, far more than 5% recovery data can give back.
    fs::remove(dir.path() / "tree/a.bin");
    fs::remove(dir.path() / "tree/cut.dat");
    fs::remove(dir.path() / "tree/empty");
    EXPECT_EQ(inDir(dir, {"verify", "-q", "tree.rvk"}).status, kExitDamaged);
    const ToolRun repair = inDir(dir, {"repair", "tree.rvk"});
    // The status stays damaged although the empty file is restored: one file that cannot be
    // rebuilt decides it for the whole set.
    EXPECT_EQ(repair.status, kExitDamaged) << repair.out;
    EXPECT_FALSE(fs::exists(dir.path() / "tree/a.bin"));
    EXPECT_FALSE(fs::exists(dir.path() / "tree/cut.dat"));
    // An empty file needs none of the lost bytes.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "tree/empty"));
}

TEST(SetRepair, ARenamedFileIsFoundByItsSectors)
{
    ScratchDir dir;
    const Tree tree = sampleTree();
    const fs::path root = dir.path() / "tree";
    make(tree, root);
    // Too little recovery data to rebuild the file: only the search finds it.
    ASSERT_EQ(inDir(dir, {"protect", "-q", "-r", "5%", "-o", "tree.rvk", "tree"}).status, kExitOk);
    const std::string renamed = "sub/deep/" + kAcute;
    // The file's 9000 bytes are well above 5% of the tree, about 2355 bytes, so a repair that
    // missed the renamed copy would fail here.
    fs::rename(root / renamed, root / "moved elsewhere");
    const ToolRun verify = inDir(dir, {"verify", "--json", "tree.rvk"});
    EXPECT_TRUE(contains(verify.out, R"("found":"found elsewhere","found_at":)")) << verify.out;
    EXPECT_EQ(verify.status, kExitRepairable);
    const ToolRun repair = inDir(dir, {"repair", "tree.rvk"});
    EXPECT_EQ(repair.status, kExitOk) << repair.out;
    expectTree(tree, root);
    EXPECT_EQ(readFile((root / "moved elsewhere").string()), tree.files.at(renamed)) << "the file found stays";
}

TEST(SetRepair, OnlyDamagedRecoveryDataIsWrittenAnew)
{
    ScratchDir dir;
    const Tree tree = sampleTree();
    make(tree, dir.path() / "tree");
    ASSERT_EQ(inDir(dir, {"protect", "-q", "-o", "tree.rvk", "tree"}).status, kExitOk);
    const Bytes written = readFile(dir.file("tree.rvk"));
    Bytes damaged = written;
    // XOR with a value other than zero changes each of the 64 bytes, whatever it held, so the
    // damage cannot happen to leave one as it was.
    for (size_t i = 0; i < 64; ++i) damaged[damaged.size() / 2 + i] ^= 0x5A;
    writeFile(dir.file("tree.rvk"), damaged);
    EXPECT_EQ(inDir(dir, {"verify", "-q", "tree.rvk"}).status, kExitRepairable);
    const ToolRun repair = inDir(dir, {"repair", "tree.rvk"});
    EXPECT_EQ(repair.status, kExitOk) << repair.out;
    // Equality with the first version means that the rewrite must give the same bytes as protect
    // did, not merely a file that verifies.
    EXPECT_EQ(readFile(dir.file("tree.rvk")), written);
    expectTree(tree, dir.path() / "tree");
}

// A set's recovery file written with any file table at all, as a forger
// would: `files` the entries (laid out in their order), `contents` each
// file's bytes.
void forgeSet(const std::string& path, std::vector<rvkec::tool::sets::Entry> files, const std::vector<Bytes>& contents,
              const Bytes* rawTable = nullptr)
{
    using namespace rvkec::tool;
    // Sectors of 1 << 6 = 64 bytes; placeEntries below gets the same size as the options, so the
    // offsets fit the sectors protect works with.
    constexpr int kLog = 6;
    // Fills in each entry's offset and returns the length of the whole laid-out data. It has to
    // run before the copy below, which uses those offsets. files is a copy, so the caller's
    // entries stay unplaced.
    const uint64_t length = sets::placeEntries(files, size_t{1} << kLog);
    Bytes data(static_cast<size_t>(length), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        // The checksums are true ones, so an entry that is refused is refused for its name or
        // table and not for its content. They must be set before the table is written from the
        // entries.
        files[i].checksum = Crc64::of(contents[i].data(), contents[i].size());
        std::copy(contents[i].begin(), contents[i].end(), data.begin() + static_cast<std::ptrdiff_t>(files[i].offset));
    }
    // A raw table replaces only the table; the data is still laid out from files.
    const Bytes table = rawTable ? *rawTable : sets::writeFileTable(files);
    Params p = defaultParams();
    // With n = 255 this gives 128 parity sectors for 127 of data, more than the data itself, so
    // repair can rebuild files that were never on disk.
    p.k = 127;
    format2::Options o;
    o.sectorLog = kLog;
    MemoryInput in(data);
    MemoryOutput out;
    // Detached form: the file written holds the recovery data without the contents, so whatever
    // appears on disk later was rebuilt by repair.
    format2::protect(in, out, p, format2::Form::Detached, o, table);
    writeFile(path, out.bytes);
}

// Leaves the offset and the checksum for forgeSet to fill in.
rvkec::tool::sets::Entry fileEntry(const std::string& path, size_t size)
{
    rvkec::tool::sets::Entry e;
    e.path = path;
    e.size = size;
    e.mode = 0644;
    return e;
}

TEST(SetRepair, AHostileFileTableWritesNothingOutsideTheBase)
{
    ScratchDir dir;
    const fs::path outside = dir.path() / "outside";
    const fs::path base = dir.path() / "base";
    const Bytes payload = randomBytes(300, 9), ok = randomBytes(200, 10);
    const struct Case {
        const char* what;
        std::string name; // its entry, before "ok"
    } cases[] = {
        {"a parent component", "../outside/x"},
        {"a parent component further in", "sub/../../outside/x"},
        {"an absolute name", (outside / "x").string()},
        {"through a link that leaves the base", "lnk/x"},
        {"through a link deeper in", "real/lnk2/x"},
        {"a link at the file's name", "planted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are built anew for each case, so one case's files cannot hide another's
        // result. remove_all deletes the links in base without following them.
        fs::remove_all(outside);
        fs::remove_all(base);
        fs::create_directories(outside);
        fs::create_directories(base / "real");
        fs::create_directory_symlink(outside, base / "lnk");
        fs::create_directory_symlink(outside, base / "real/lnk2");
        // The target does not exist, so the link dangles. A repair that opened the name for
        // writing and followed the link would create outside/x.
        fs::create_symlink(outside / "x", base / "planted");
        const std::string rvk = (base / "set.rvk").string();
        // In the table's order the hostile name may come first or last.
        std::vector<rvkec::tool::sets::Entry> entries = {fileEntry(c.name, payload.size()), fileEntry("ok", ok.size())};
        std::vector<Bytes> contents = {payload, ok};
        // The table has to be in its proper order, or it could be refused for that instead of for
        // the name. Entries and contents are swapped together because forgeSet pairs them by
        // index.
        if (!rvkec::tool::sets::entryBefore(entries[0].path, entries[1].path)) {
            std::swap(entries[0], entries[1]);
            std::swap(contents[0], contents[1]);
        }
        forgeSet(rvk, entries, contents);
        const ToolRun repair = runScript("cd " + q(base.string()) + " && \"$RVKEC\" repair set.rvk");
        // One refused entry makes the status damaged, even though ok is restored beside it.
        EXPECT_EQ(repair.status, kExitDamaged) << repair.out << repair.err;
        EXPECT_TRUE(fs::is_empty(outside)) << "nothing written outside the base\n" << repair.out;
        EXPECT_FALSE(fs::exists(dir.path() / "x"));
        EXPECT_EQ(readFile((base / "ok").string()), ok) << "the entries that are fine are restored";
        EXPECT_TRUE(contains(repair.out, "refused") || contains(repair.out, "not restored")) << repair.out;
        // The link must also survive as a link: replacing it with a regular file would write
        // nothing outside, yet would destroy something the user had there.
        EXPECT_TRUE(fs::is_symlink(base / "planted"));
    }
}

TEST(SetRepair, AFileTableBeyondItsBytesIsRefusedWhole)
{
    ScratchDir dir;
    const Bytes ok = randomBytes(200, 11);
    const struct Case {
        const char* what;
        uint32_t count;
    } cases[] = {{"a huge count", 0xFFFFFFFF}, {"one more than it holds", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<rvkec::tool::sets::Entry> entries = {fileEntry("ok", ok.size())};
        Bytes table = rvkec::tool::sets::writeFileTable(entries);
        // The count is the table's first four bytes. It is changed before protect runs, so the
        // recovery data covers the altered table and the refusal comes from reading it, not from
        // damage to it.
        rvkec::tool::put32(table.data(), c.count);
        forgeSet(dir.file("set.rvk"), entries, {ok}, &table);
        const ToolRun repair = inDir(dir, {"repair", "set.rvk"});
        EXPECT_EQ(repair.status, kExitDamaged) << repair.out << repair.err;
        EXPECT_TRUE(contains(repair.out, "file table is refused")) << repair.out;
        // The single honest entry is not restored either: with a false count no part of the table
        // is used.
        EXPECT_FALSE(fs::exists(dir.file("ok")));
    }
}

TEST(ProtectSet, WhatProtectRefuses)
{
    ScratchDir dir;
    writeFile(dir.file("a.bin"), randomBytes(3000, 12));
    // Kept for comparison: if protect took the second path as its output, --force would let it
    // overwrite b.bin.
    const Bytes b = randomBytes(3000, 13);
    writeFile(dir.file("b.bin"), b);
    fs::create_directories(dir.path() / "inner/folder");
    writeFile(dir.file("inner/folder/f"), randomBytes(10, 14));
    // Without --base the base is the folder of the -o file, so inner/s.rvk puts a.bin outside it.
    // inner/../b.bin begins with the base's name but leads out of it, so comparing prefixes of the
    // unresolved path would let it through.
    const struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
        const char* notWritten;
    } cases[] = {
        {"several paths without -o", {"protect", "--force", "a.bin", "b.bin"}, "-o SET.rvk", "a.bin.rvk"},
        {"a folder without -o", {"protect", "inner"}, "-o SET.rvk", "inner.rvk"},
        {"a path outside the base", {"protect", "-o", "inner/s.rvk", "a.bin"}, "outside the set's base folder",
         "inner/s.rvk"},
        {"outside the base named with ..", {"protect", "--base", "inner", "-o", "s.rvk", "inner/../b.bin"},
         "outside the set's base folder", "s.rvk"},
        {"--base without a set", {"protect", "--base", "inner", "a.bin"}, "--base", "a.bin.rvk"},
        {"-o to standard output", {"protect", "-o", "-", "a.bin"}, "-o must name", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = inDir(dir, c.args);
        EXPECT_EQ(r.status, kExitError);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        // For the last case this looks for a file literally named "-", which a tool that did not
        // treat the dash specially would create.
        EXPECT_FALSE(fs::exists(dir.path() / c.notWritten));
        EXPECT_EQ(readFile(dir.file("b.bin")), b) << "a data file is never taken as the output";
    }
}

TEST(ProtectSet, LinksSpecialFilesAndTheRecoveryFileStayOutOfTheSet)
{
    ScratchDir dir;
    fs::create_directories(dir.path() / "t/in");
    writeFile(dir.file("t/in/f"), randomBytes(5000, 15));
    writeFile(dir.file("secret"), randomBytes(5000, 16));
    fs::create_symlink(dir.file("secret"), dir.path() / "t/in/link");
    // The link leads back to the folder that holds t, so following it would go round through
    // t/loop/t/loop and would also bring in secret.
    fs::create_directory_symlink(dir.path(), dir.path() / "t/loop");
    // Opening a FIFO for reading blocks until something writes to it, so a protect that tried to
    // read this one would hang.
    ASSERT_EQ(::mkfifo(dir.file("t/fifo").c_str(), 0600), 0);
    // Twice: the second run finds t/s.rvk in the folder it protects.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // The output lies in t, which makes t the base: names are in/f and s.rvk, without t/ in
        // front. --force lets the second run replace the first one's file.
        const ToolRun r = inDir(dir, {"protect", "--force", "--json", "-o", "t/s.rvk", "t"});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        EXPECT_FALSE(contains(r.out, R"("path":"s.rvk")")) << r.out;
        EXPECT_FALSE(contains(r.out, R"("path":"in/link")")) << r.out;
        EXPECT_TRUE(contains(r.out, R"("path":"in/f","type":"file","size":5000)")) << r.out;
        for (const char* skipped : {"in/link: a symbolic link (not followed)", "fifo: a FIFO", "loop: a symbolic link"})
            EXPECT_TRUE(contains(r.out, skipped)) << skipped << "\n" << r.out;
    }
    EXPECT_EQ(inDir(dir, {"verify", "-q", "t/s.rvk"}).status, kExitOk);
}

TEST(ProtectSet, MoreFilesThanMayBeOpenAtOnce)
{
    ScratchDir dir;
    Tree tree;
    for (int i = 0; i < 300; ++i)
        tree.files["many/" + std::to_string(i % 7) + "/f" + std::to_string(i)] =
            randomBytes(static_cast<size_t>(50 + i * 13), static_cast<uint64_t>(100 + i));
    // The names already start with many/, so the scratch folder itself is the root.
    make(tree, dir.path());
    // The limit is set in the shell and inherited by the tool. It covers standard input, output
    // and error too, so holding the 300 files open together must fail.
    const std::string limited = "cd " + q(dir.path().string()) + " && ulimit -n 40 && \"$RVKEC\" ";
    const ToolRun protect = runScript(limited + "protect -q -r 25% -o many.rvk many");
    ASSERT_EQ(protect.status, kExitOk) << protect.err;
    // Folders follow i % 7: f10 lies in many/3 and f299 in many/5. The loss is 180 bytes and up to
    // 3937 out of 598050, well within 25%.
    fs::remove(dir.path() / "many/3/f10");
    writeFile((dir.path() / "many/5/f299").string(), randomBytes(10, 1));
    EXPECT_EQ(runScript(limited + "verify -q many.rvk").status, kExitRepairable);
    const ToolRun repair = runScript(limited + "repair -q --no-backup many.rvk");
    EXPECT_EQ(repair.status, kExitOk) << repair.err;
    expectTree(tree, dir.path());
}

TEST(ProtectSet, AFileWrittenToWhileTheSetIsReadGetsNoRecoveryData)
{
    ScratchDir dir;
    fs::create_directories(dir.path() / "t");
    writeFile(dir.file("t/a"), randomBytes(1000, 20));
    // 16 MiB, so that reading takes long enough for the writer to append while protect is at work;
    // a small file could be read between two appends.
    writeFile(dir.file("t/f"), randomBytes(size_t{16} << 20, 21));
    // The status is saved at once because kill and wait would overwrite it. The wait also makes
    // sure that the writer has ended before the scratch folder is cleared away.
    const ToolRun r = runScript("cd " + q(dir.path().string()) + "\n"
                                "( while :; do printf x >>t/f; done ) & writer=$!\n"
                                "\"$RVKEC\" protect -j 1 -o s.rvk t; status=$?\n"
                                "kill $writer; wait $writer 2>/dev/null\n"
                                "exit $status");
    EXPECT_EQ(r.status, kExitError) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "changed while it was read")) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "s.rvk"));
}

TEST(SetRepair, SpecialPermissionBitsAreDroppedWithANote)
{
    ScratchDir dir;
    fs::create_directories(dir.path() / "t/shared");
    writeFile(dir.file("t/tool"), randomBytes(3000, 30));
    ASSERT_EQ(::chmod(dir.file("t/tool").c_str(), 04755), 0);
    // chmod is needed because create_directories obeys the umask. The folder is empty, so no file
    // inside it would bring it back; it must be restored from its own entry.
    ASSERT_EQ(::chmod(dir.file("t/shared").c_str(), 01777), 0);
    ASSERT_EQ(inDir(dir, {"protect", "-q", "-r", "100%", "-o", "t.rvk", "t"}).status, kExitOk);
    fs::remove(dir.path() / "t/tool");
    fs::remove(dir.path() / "t/shared");
    // What is made anew gets its recorded bits less the umask, as a new
    // file of the user's would: a table cannot make a folder open to all.
    const mode_t umaskBefore = ::umask(022);
    // The child inherits the umask set just above. It belongs to the whole process, so it is put
    // back right after the run, before any check can leave the test.
    const ToolRun repair = inDir(dir, {"repair", "t.rvk"});
    ::umask(umaskBefore);
    EXPECT_EQ(repair.status, kExitOk) << repair.out << repair.err;
    EXPECT_TRUE(contains(repair.out, "set-user-ID, set-group-ID and sticky bits are not restored")) << repair.out;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("t/tool").c_str(), &st), 0);
    // 04755 without the set-user-ID bit is 0755, which a umask of 022 leaves alone. For the
    // folder, 01777 without the sticky bit is 0777, and the umask takes that to 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(dir.file("t/shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(SetRepair, TheBaseFolderIsTheRecoveryFilesUnlessNamed)
{
    ScratchDir dir;
    fs::create_directories(dir.path() / "data/t");
    fs::create_directories(dir.path() / "elsewhere");
    const Bytes f = randomBytes(4000, 31);
    writeFile(dir.file("data/t/f"), f);
    // Names are recorded relative to --base, so data/t/f becomes t/f, while the recovery file goes
    // to a folder outside the base.
    ASSERT_EQ(inDir(dir, {"protect", "-q", "-r", "100%", "--base", "data", "-o", "elsewhere/t.rvk", "data/t"}).status,
              kExitOk);
    // Without --base the names are looked for beside the recovery file.
    const ToolRun beside = inDir(dir, {"verify", "--json", "elsewhere/t.rvk"});
    // Nothing lies under elsewhere/t, yet the status is repairable: the recovery data alone can
    // rebuild the 4000 bytes.
    EXPECT_EQ(beside.status, kExitRepairable);
    EXPECT_TRUE(contains(beside.out, R"("base":"elsewhere")")) << beside.out;
    EXPECT_TRUE(contains(beside.out, R"("path":"t/f","type":"file","size":4000,"found":"missing")")) << beside.out;
    EXPECT_EQ(inDir(dir, {"verify", "-q", "--base", "data", "elsewhere/t.rvk"}).status, kExitOk);
    fs::remove(dir.path() / "data/t/f");
    EXPECT_EQ(inDir(dir, {"repair", "-q", "--base", "data", "elsewhere/t.rvk"}).status, kExitOk);
    EXPECT_EQ(readFile(dir.file("data/t/f")), f);
    // Neither the verify without --base nor the repair with it may leave a copy beside the
    // recovery file.
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere/t"));
}

TEST(ProtectOne, AMissingEmptyFileIsRepairableAndRecreated)
{
    ScratchDir dir;
    writeFile(dir.file("e"), {});
    ASSERT_EQ(inDir(dir, {"protect", "-q", "e"}).status, kExitOk);
    fs::remove(dir.path() / "e");
    // There are no bytes to be wrong in an empty file, so its absence is the whole damage, and a
    // check that compared only content would call it intact.
    EXPECT_EQ(inDir(dir, {"verify", "-q", "e.rvk"}).status, kExitRepairable);
    EXPECT_EQ(inDir(dir, {"repair", "-q", "e.rvk"}).status, kExitOk);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "e"));
    EXPECT_EQ(fs::file_size(dir.path() / "e"), 0u);
    EXPECT_EQ(inDir(dir, {"verify", "-q", "e.rvk"}).status, kExitOk);
}

} // namespace
} // namespace rvktool
