/*
 * Copies an image file into the "raw" folder below the archive folder. makeRawBackupAsync reads
 * the settings into a Plan on the calling thread and hands the worker just that Plan and the path,
 * so the static makeRawBackup needs no access to the object. The copy is read into memory, written
 * to a hidden temporary in the destination folder and then linked under its final name. Failures
 * are logged and come back as an empty optional.
 */
#include "app/RawBackup.h"
#include "foundation/FileWrites.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/Log.h"
#include "foundation/MainQueue.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "image/ImageDecoder.h"

namespace pictova {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Has to be called before anything else can change errno.
std::string lastError() { return std::strerror(errno); }

// Creates the folder and every missing parent with mode 0700; an existing folder is left as it is.
bool makeFolders(const std::filesystem::path& folder, std::string* error) {
  // Goes down from the root: for /home/a/raw it tries /, /home, /home/a and /home/a/raw. EEXIST
  // lets those already there pass, with their mode untouched.
  std::filesystem::path path;
  for (const auto& part : folder) {
    path /= part;
    if (::mkdir(path.c_str(), kFolderMode) == 0 || errno == EEXIST) continue;
    *error = path.string() + ": " + lastError();
    return false;
  }
  // mkdir reports EEXIST for a plain file of that name too, so the end result is checked once
  // more. stat follows links, so a link to a folder is accepted.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = folder.string() + ": not a folder";
    return false;
  }
  return true;
}

// Writes the bytes to a new hidden file in the folder, then links it under the target name, which
// fails rather than replace anything there (a file, or a link planted by someone else).
bool publishNewFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes, std::string* error) {
  // For a.png the template is .a.png.XXXXXX, and mkostemp puts the real name into the same string.
  // The file lies in the target's folder because a hard link cannot cross file systems.
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot create a file in " + target.parent_path().string() + ": " + lastError();
    return false;
  }
  // The steps below run only while failure is empty, so the first cause is the one reported. close
  // is the exception: it runs regardless, to release the descriptor.
  std::string failure;
  if (::fchmod(fd, kFileMode) != 0) failure = "cannot set the mode: " + lastError();
  if (failure.empty() && !writeAllBytes(fd, bytes.data(), bytes.size())) failure = "cannot write: " + lastError();
  if (failure.empty() && ::fsync(fd) != 0) failure = "cannot flush: " + lastError();
  if (::close(fd) != 0 && failure.empty()) failure = "cannot close: " + lastError();
  // The link comes after the flush, so the target name appears with its whole content. The unlink
  // that follows removes just the hidden name: the data lives on under the target name, or goes
  // away if the link failed.
  if (failure.empty() && ::link(temporary.c_str(), target.c_str()) != 0) failure = target.string() + ": " + lastError();
  ::unlink(temporary.c_str());
  if (!failure.empty()) {
    *error = failure;
    return false;
  }
  return true;
}

}  // namespace

RawBackup::RawBackup(SettingsStore& settings, MainQueue& queue, WorkerPool& workers)
    : settings_(settings), queue_(queue), workers_(workers) {}

RawBackup::Plan RawBackup::currentPlan() const {
  Plan plan;
  plan.enabled = settings_.readBool("settings.save-screenshot", true);
  plan.archiveFolder = settings_.readString("settings.screenshot-path", "");
  return plan;
}

std::optional<std::filesystem::path> RawBackup::makeRawBackup(const std::filesystem::path& file, const Plan& plan) {
  if (!plan.enabled) {
    PLOG_DEBUG("settings.save-screenshot is disabled");
    return std::nullopt;
  }
  // A relative folder would depend on the working directory of the process, so it is refused like
  // an empty one.
  if (plan.archiveFolder.empty() || !plan.archiveFolder.is_absolute()) {
    PLOG_ERROR("cannot copy backup raw screenshot: the archive folder \"{}\" is not an absolute path",
               plan.archiveFolder.string());
    return std::nullopt;
  }
  const auto folder = plan.archiveFolder / "raw";
  PLOG_DEBUG("save raw backup: {}", folder.string());
  std::string error;
  // A folder that cannot be made is logged, and the copy is tried all the same.
  if (!makeFolders(folder, &error)) PLOG_ERROR("cannot create backup dir for raw screenshot: {}", error);

  DecodeError readError = DecodeError::unreadable;
  std::string readMessage;
  const auto bytes = readFileBytes(file, kMaxImageFileBytes, &readError, &readMessage);
  if (!bytes) {
    PLOG_ERROR("cannot copy backup raw screenshot: {}: {}", file.string(), readMessage);
    return std::nullopt;
  }
  // Only the last part of the path is kept, so /a/x.png and /b/x.png share one target: the first
  // copy stays and the second fails at the link.
  const auto target = folder / file.filename();
  if (!publishNewFile(target, *bytes, &error)) {
    PLOG_ERROR("cannot copy backup raw screenshot: {}", error);
    return std::nullopt;
  }
  return target;
}

void RawBackup::makeRawBackupAsync(const std::filesystem::path& file, Completion done) {
  const Plan plan = currentPlan();
  const double started = queue_.uptime();
  // The completion captures the queue and not this, so it does not need the RawBackup to be alive;
  // the queue has to be.
  MainQueue* queue = &queue_;
  workers_.submit([file, plan] { return makeRawBackup(file, plan); },
                  [queue, started, done = std::move(done)](std::optional<std::filesystem::path> copy) {
                    PLOG_DEBUG("raw backup elapsed: {}s", queue->uptime() - started);
                    if (done) done(std::move(copy));
                  });
}

}  // namespace pictova
