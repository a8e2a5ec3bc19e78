#pragma once

// The cases of replacing a file, one table for every writer of files: the
// library's replacement code (VRAMSaveFileBMPW) and the command-line tool,
// whose outputs go through that same code. Each case makes what stands at
// the target, has the writer write it, and checks the outcome: what was
// written where, that nothing else in the folder changed (no temporary file,
// no replaced link, an old file whole after a failure), the mode and owner
// of a replaced file, and, where the writer gives one, the message.
//
// POSIX only: links, modes, owners, pipes and devices.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/folder_snapshot.h"
#include "support/unprivileged_run.h"

namespace kvo::test {

// What stands in the folder before the write. In texts, "@" stands for the
// folder's own path.
struct Standing {
  std::vector<std::string> folders{};
  std::vector<std::pair<std::string, std::string>> files{};  // name, content
  std::vector<std::pair<std::string, std::string>> links{};  // name, text
  std::vector<std::string> pipes{};
  int file_mode = 0;    // given to every file when not 0
  int folder_mode = 0;  // given to the folder itself when not 0
  bool owned_by_nobody = false;  // root hands the files to uid 65534
};

enum class Privilege {
  any,           // runs as whoever runs the tests
  unprivileged,  // as a user who may not override permissions
};

struct ReplacementScenario {
  const char* label;
  Standing standing{};
  std::string target;  // the name written: under the folder, or absolute
  bool written;        // whether the writer succeeds
  // The file that receives the bytes, under the folder; empty for a device,
  // a pipe or a failure.
  std::string receiver{};
  int mode = 0;         // the receiver's permission bits after, when not 0
  bool reader = false;  // a process reads the pipe at the target
  Privilege privilege = Privilege::any;
  // The tail of the writer's message after "TARGET: ", for a writer that
  // gives one; "@" stands for the folder.
  std::string message{};
  // False where the tool reads the name otherwise: a folder given to -o
  // receives one file per input.
  bool for_the_tool = true;
};

inline std::string with_folder(std::string text,
                               const std::filesystem::path& folder) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, folder.string());
  }
  return text;
}

inline const std::vector<ReplacementScenario>& replacement_scenarios() {
  const std::string old = "earlier contents";
  const std::string long_name = std::string(251, 'n') + ".bmp";  // 255 bytes
  static const std::vector<ReplacementScenario> scenarios = {
      {"NewFile", {}, "out", true, "out"},
      {"ExistingFile", {.files = {{"out", old}}}, "out", true, "out"},
      {"NameOf255Bytes", {}, long_name, true, long_name},
      {"ModeKept", {.files = {{"out", old}}, .file_mode = 0640}, "out", true,
       "out", 0640},
      {"OwnerKept",
       {.files = {{"out", old}}, .file_mode = 0604, .owned_by_nobody = true},
       "out",
       true,
       "out",
       0604},
      {"SetIdAndStickyBitsMasked",
       {.files = {{"out", old}}, .file_mode = 07755},
       "out",
       true,
       "out",
       0755},
      {"LinkWrittenThrough",
       {.folders = {"real"},
        .files = {{"real/file", old}},
        .links = {{"out", "real/file"}}},
       "out",
       true,
       "real/file"},
      {"DanglingLinkMakesItsFile",
       {.folders = {"real"}, .links = {{"out", "@/real/new"}}},
       "out",
       true,
       "real/new"},
      {"LinkChainReadFromEachLinksFolder",
       {.folders = {"real", "sub"},
        .links = {{"out", "sub/link"}, {"sub/link", "../real/new"}}},
       "out",
       true,
       "real/new"},
      {"DanglingLinkIntoAMissingFolder",
       {.links = {{"out", "missing/new"}}},
       "out",
       false,
       "",
       0,
       false,
       Privilege::any,
       "cannot be created: the folder @/missing does not exist"},
      {"LinkLoop",
       {.links = {{"out", "again"}, {"again", "out"}}},
       "out",
       false,
       "",
       0,
       false,
       Privilege::any,
       "cannot be written: its symbolic links form a loop"},
      {"MissingFolder", {}, "missing/out", false, "", 0, false,
       Privilege::any, "cannot be created: the folder @/missing does not exist"},
      {"AFolderAtTheTarget", {.folders = {"out"}}, "out", false, "", 0, false,
       Privilege::any, "", false},
      {"ReadOnlyFile",
       {.files = {{"out", old}}, .file_mode = 0444},
       "out",
       false,
       "",
       0,
       false,
       Privilege::unprivileged,
       "cannot be written: the file is read-only"},
      {"NewFileInAReadOnlyFolder",
       {.folder_mode = 0555},
       "out",
       false,
       "",
       0,
       false,
       Privilege::unprivileged,
       "cannot be created: the folder @ is not writable"},
      {"FileInAReadOnlyFolder",
       {.files = {{"out", old}}, .file_mode = 0644, .folder_mode = 0555},
       "out",
       false,
       "",
       0,
       false,
       Privilege::unprivileged,
       "cannot be created: the folder @ is not writable"},
      {"PipeWithoutAReader", {.pipes = {"out"}}, "out", false, "", 0, false,
       Privilege::any, "cannot be written: it is a pipe that no process reads"},
      {"PipeWithAReader", {.pipes = {"out"}}, "out", true, "", 0, true},
      {"NullDevice", {}, "/dev/null", true, ""},
      {"FullDevice", {}, "/dev/full", false, "", 0, false, Privilege::any,
       "cannot be written: No space left on device"},
  };
  return scenarios;
}

// What a writer did: whether it succeeded, and its message, if it gives
// messages (empty otherwise).
struct WriteOutcome {
  bool written = false;
  std::string message{};
};

// Writes the full path it is given, with a folder of the same user for
// anything else it needs (an input); `is_expected(bytes)` tells the writer's
// bytes from anything else.
struct ScenarioWriter {
  std::function<WriteOutcome(const std::string& target,
                             const std::filesystem::path& spare)>
      write;
  std::function<bool(const std::string& bytes)> is_expected;
  bool gives_messages = false;
};

namespace scenario_detail {

inline std::string text_of(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void stand(const Standing& standing,
                  const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  for (const std::string& name : standing.folders) {
    fs::create_directories(folder / name);
  }
  for (const auto& [name, content] : standing.files) {
    write_file(folder / name, std::vector<uint8_t>(content.begin(),
                                                   content.end()));
    if (standing.file_mode != 0) {
      chmod((folder / name).c_str(), static_cast<mode_t>(standing.file_mode));
    }
    // Only root may hand a file over; the owner's part of the case is
    // checked only then.
    if (standing.owned_by_nobody && geteuid() == 0 &&
        chown((folder / name).c_str(), 65534, 65534) != 0) {
      throw std::filesystem::filesystem_error(
          "chown", folder / name, std::error_code(errno, std::generic_category()));
    }
  }
  for (const auto& [name, text] : standing.links) {
    fs::create_symlink(with_folder(text, folder), folder / name);
  }
  for (const std::string& name : standing.pipes) {
    mkfifo((folder / name).c_str(), 0600);
  }
}

inline void check_outcome(const ReplacementScenario& c,
                          const ScenarioWriter& writer,
                          const std::filesystem::path& folder,
                          const std::filesystem::path& spare,
                          Findings& findings) {
  namespace fs = std::filesystem;
  stand(c.standing, folder);
  const std::string target =
      c.target.front() == '/' ? c.target : (folder / c.target).string();
  // A reader that does not wait: the writer's open then finds it at once,
  // and small outputs fit the pipe's buffer until they are read here.
  const int reader =
      c.reader ? open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;
  if (c.standing.folder_mode != 0) {
    chmod(folder.c_str(), static_cast<mode_t>(c.standing.folder_mode));
  }
  const FolderSnapshot before = snapshot_of(folder);
  const WriteOutcome outcome = writer.write(target, spare);
  chmod(folder.c_str(), 0700);
  findings.check(outcome.written == c.written,
                 std::string(c.written ? "written" : "refused") + " (" +
                     outcome.message + ")");
  if (writer.gives_messages && !c.message.empty()) {
    const std::string expected = target + ": " + with_folder(c.message, folder);
    findings.check(outcome.message.find(expected) != std::string::npos,
                   "the message says '" + expected + "': " + outcome.message);
  }
  if (reader >= 0) {
    std::string received;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(reader, chunk, sizeof chunk)) > 0) {
      received.append(chunk, static_cast<size_t>(got));
    }
    close(reader);
    findings.check(writer.is_expected(received), "the reader got the bytes");
  }
  // Everything but the receiver as it was: no temporary file, the links
  // and any old file whole.
  FolderSnapshot after = snapshot_of(folder);
  FolderSnapshot expected = before;
  if (!c.receiver.empty()) {
    std::erase_if(after, [&](const auto& entry) {
      return entry.first == c.receiver;
    });
    std::erase_if(expected, [&](const auto& entry) {
      return entry.first == c.receiver;
    });
    findings.check(writer.is_expected(text_of(folder / c.receiver)),
                   c.receiver + " holds the writer's bytes");
  }
  findings.check(after == expected, "nothing else in the folder changed");
  for (const auto& [name, text] : c.standing.links) {
    findings.check(fs::is_symlink(folder / name), name + " is still a link");
  }
  for (const std::string& name : c.standing.pipes) {
    findings.check(fs::is_fifo(folder / name), name + " is still a pipe");
  }
  struct stat status {};
  if (!c.receiver.empty() && stat((folder / c.receiver).c_str(), &status) == 0) {
    if (c.mode != 0) {
      findings.check((status.st_mode & 07777) == static_cast<mode_t>(c.mode),
                     "mode " + std::to_string(status.st_mode & 07777));
    }
    if (c.standing.owned_by_nobody && geteuid() == 0) {
      findings.check(status.st_uid == 65534 && status.st_gid == 65534,
                     "the owner is kept");
    }
  }
}

}  // namespace scenario_detail

// Runs the case in a fresh folder, as an unprivileged user where it asks
// for one. `ran` is false when that user could not be had.
inline UnprivilegedRun run_scenario(const ReplacementScenario& c,
                                    const ScenarioWriter& writer) {
  const auto scenario = [&](const std::filesystem::path& scratch,
                            Findings& findings) {
    const std::filesystem::path folder = scratch / "in";
    const std::filesystem::path spare = scratch / "spare";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(spare);
    scenario_detail::check_outcome(c, writer, folder, spare, findings);
  };
  if (c.privilege == Privilege::unprivileged) return run_unprivileged(scenario);
  ScratchFolder scratch;
  UnprivilegedRun run;
  run.ran = true;
  Findings findings;
  scenario(scratch.path(), findings);
  run.report = findings.report();
  return run;
}

}  // namespace kvo::test
