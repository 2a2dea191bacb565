#include "platform/wholefile.h"

#include "platform/signals.h"

#include <QList>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform::wholefile {

namespace {

// An open file or folder, closed at the end of its scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

constexpr int openFlags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// The longest a save waits for the lock of a file, over all its tries.
constexpr std::chrono::seconds lockWait(3);
using Deadline = std::chrono::steady_clock::time_point;

// The temporary name of the program's own: prefix + six letters or digits +
// suffix.
constexpr char temporaryPrefix[] = ".hyakumasu-";
constexpr char temporarySuffix[] = ".tmp";
constexpr int temporaryRandomLength = 6;

bool isTemporaryName(const char* name)
{
    const size_t prefix = sizeof temporaryPrefix - 1, suffix = sizeof temporarySuffix - 1;
    if (std::strlen(name) != prefix + temporaryRandomLength + suffix
        || std::strncmp(name, temporaryPrefix, prefix) != 0
        || std::strcmp(name + prefix + temporaryRandomLength, temporarySuffix) != 0)
        return false;
    return std::all_of(name + prefix, name + prefix + temporaryRandomLength,
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

QByteArray temporaryName()
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = temporaryPrefix;
    for (int i = 0; i < temporaryRandomLength; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name + temporarySuffix;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// Whether `name` in the folder `dir` is still the file open as `fd`.
bool stillNamed(int dir, const QByteArray& name, int fd)
{
    struct stat named{}, opened{};
    return ::fstatat(dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0
           && sameFile(named, opened);
}

// Whether a link found in the folder may be followed (the rule at the
// header). A link's owner tells nothing of who put it there: a rename keeps
// the owner, and anybody who may write a folder may move a link into it.
bool mayFollowLinksIn(const struct stat& folder)
{
    const uid_t me = ::geteuid();
    return (folder.st_uid == me || folder.st_uid == 0) && !(folder.st_mode & (S_IWGRP | S_IWOTH));
}

// Where a path leads: the folder its file lies in, held open (as a path
// only), and the file's name there, which is no link (or nothing) when the
// path is walked.
struct Place {
    Descriptor dir;
    QByteArray name;
};

QList<QByteArray> namesOf(const QByteArray& path)
{
    QList<QByteArray> names = path.split('/');
    names.removeIf([](const QByteArray& n) { return n.isEmpty() || n == "."; });
    return names;
}

Descriptor openFolderForWalk(const char* path)
{
    return Descriptor(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Walks the names `pending` one at a time from the folder `dir` by the link
// rule. Nothing when a link on the way may not be followed, links run in a
// circle, a folder on the way is missing or cannot be searched, or there is
// no name to walk.
std::optional<Place> walkFrom(Descriptor dir, QList<QByteArray> pending)
{
    if (dir.get() < 0 || pending.isEmpty())
        return std::nullopt;
    for (int links = 0;;) {
        const QByteArray name = pending.takeFirst();
        Descriptor next(::openat(dir.get(), name.constData(), O_PATH | openFlags));
        if (next.get() < 0) {
            if (pending.isEmpty() && errno == ENOENT)
                return Place{std::move(dir), name};
            return std::nullopt;
        }
        struct stat st{};
        if (::fstat(next.get(), &st) != 0)
            return std::nullopt;
        if (S_ISLNK(st.st_mode)) {
            // The link that was checked is the one that is read.
            struct stat folder{};
            if (++links > 40 || ::fstat(dir.get(), &folder) != 0 || !mayFollowLinksIn(folder))
                return std::nullopt;
            QByteArray target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(next.get(), "", target.data(), size_t(target.size()));
            if (n <= 0 || n >= target.size())
                return std::nullopt;
            target.truncate(n);
            if (target.startsWith('/'))
                dir = openFolderForWalk("/");
            pending = namesOf(target) + pending;
            if (dir.get() < 0 || pending.isEmpty())
                return std::nullopt;
            continue;
        }
        if (pending.isEmpty())
            return Place{std::move(dir), name};
        if (!S_ISDIR(st.st_mode))
            return std::nullopt;
        dir = std::move(next);
    }
}

// Walks `path` from "/" (or the working folder) by the link rule.
std::optional<Place> walk(const QByteArray& path)
{
    return walkFrom(openFolderForWalk(path.startsWith('/') ? "/" : "."), namesOf(path));
}

// Writes all of `data` from the start of the file, in one write that is
// repeated only for what a short write left.
bool writeWhole(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The folder, opened so that its entries can be read and it can be flushed;
// -1 where it may not be read.
Descriptor openFolderToRead(int dir)
{
    return Descriptor(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void syncFolder(int dir)
{
    const Descriptor folder = openFolderToRead(dir);
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

// Takes the exclusive lock of an open file, waiting for it until `deadline`
// at most with the ending signals let through. A file system without locks
// leaves the file unlocked. False when the lock did not come.
bool lockBefore(int fd, Deadline deadline)
{
    const EndingSignalsLetThrough endable;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Removes the new files that saves left in the folder when they were ended
// before they were done: those of `owner`, the owner that a new file of this
// user gets in the folder, that no save holds locked. `owner` is this user
// where the file system keeps owners, and the one owner of every file where
// it keeps none (a FAT stick mounted for every user).
void removeLeftovers(int dir, uid_t owner)
{
    Descriptor listing = openFolderToRead(dir);
    DIR* entries = listing.get() >= 0 ? ::fdopendir(listing.get()) : nullptr;
    if (!entries)
        return;
    listing.release();
    const auto closeEntries = qScopeGuard([entries] { ::closedir(entries); });
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        struct stat named{};
        if (::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
            || named.st_uid != owner)
            continue;
        const Descriptor file(::openat(dir, entry->d_name, O_RDONLY | O_NONBLOCK | openFlags));
        if (file.get() >= 0 && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 && stillNamed(dir, entry->d_name, file.get()))
            ::unlinkat(dir, entry->d_name, 0);
    }
}

// A new file of a save, under the program's temporary name in the folder of
// the file it is for. Once made, it tells the owner a new file gets there,
// and the leftovers of that owner are removed. It is locked while it is
// open, so that the removal of leftovers never takes a file that a save is
// still writing, and removed at the end of its scope unless it has taken the
// place of the file it was made for.
class NewFile {
public:
    NewFile(int dir, mode_t mode) : m_dir(dir)
    {
        for (int attempt = 0; attempt < 100 && m_fd.get() < 0; ++attempt) {
            const QByteArray name = temporaryName();
            Descriptor fd(::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | openFlags, mode));
            if (fd.get() < 0 && errno != EEXIST)
                return;
            if (fd.get() < 0)
                continue;
            // Somebody else who holds it open, or the removal of leftovers
            // that took it before it was locked, makes another one be made.
            if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && stillNamed(dir, name, fd.get())) {
                m_fd = std::move(fd);
                m_name = name;
            } else {
                ::unlinkat(dir, name.constData(), 0);
            }
        }
        struct stat made{};
        if (m_fd.get() >= 0 && ::fstat(m_fd.get(), &made) == 0)
            removeLeftovers(dir, made.st_uid);
    }
    ~NewFile()
    {
        if (m_fd.get() >= 0 && !m_placed)
            ::unlinkat(m_dir, m_name.constData(), 0);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool isOpen() const { return m_fd.get() >= 0; }
    int get() const { return m_fd.get(); }
    const QByteArray& name() const { return m_name; }
    // The file now has another name; its own is no longer removed.
    void placed() { m_placed = true; }

private:
    int m_dir;
    Descriptor m_fd;
    QByteArray m_name;
    bool m_placed = false;
};

// The names of the extended attributes of an open file (its access list
// among them); none where the file system keeps none. Nothing when they
// cannot be read.
std::optional<QList<QByteArray>> attributeNames(int fd)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS ? std::optional(QList<QByteArray>()) : std::nullopt;
        QByteArray names(size, '\0');
        const ssize_t n = ::flistxattr(fd, names.data(), size_t(names.size()));
        if (n < 0 && errno == ERANGE)
            continue; // grown meanwhile
        if (n < 0)
            return std::nullopt;
        names.truncate(n);
        QList<QByteArray> result = names.split('\0');
        result.removeAll(QByteArray());
        return result;
    }
}

// Gives the open file `to` exactly the extended attributes of the open file
// `from`: the same access list, the same others.
bool copyAttributes(int from, int to)
{
    const auto wanted = attributeNames(from);
    const auto present = attributeNames(to);
    if (!wanted || !present)
        return false;
    for (const QByteArray& name : *present)
        if (!wanted->contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    for (const QByteArray& name : *wanted) {
        const ssize_t size = ::fgetxattr(from, name.constData(), nullptr, 0);
        QByteArray value(std::max<ssize_t>(size, 0), '\0');
        if (size < 0 || ::fgetxattr(from, name.constData(), value.data(), size_t(size)) != size
            || ::fsetxattr(to, name.constData(), value.constData(), size_t(size), 0) != 0)
            return false;
    }
    return true;
}

// Makes the file `name`, which is not there, in the folder `dir`, holding
// `data` (a new file, at the header).
Saved makeFile(int dir, const QByteArray& name, const QByteArray& data)
{
    {
        // Made as any new file of the user is, with the mode the umask or
        // the folder's default access list gives.
        NewFile file(dir, 0666);
        if (!file.isOpen())
            return Saved::cannotCreate;
        if (!writeWhole(file.get(), data) || ::fsync(file.get()) != 0)
            return Saved::cannotWrite;
        if (::renameat2(dir, file.name().constData(), dir, name.constData(), RENAME_NOREPLACE) == 0) {
            file.placed();
            syncFolder(dir);
            return Saved::done;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return Saved::cannotCreate;
        // The file's own name goes when `file` does.
        if (::linkat(dir, file.name().constData(), dir, name.constData(), 0) == 0) {
            syncFolder(dir);
            return Saved::done;
        }
        if (errno != EPERM && errno != ENOSYS && errno != ENOTSUP)
            return Saved::cannotCreate;
    }
    const Descriptor file(::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | openFlags, 0666));
    if (file.get() < 0)
        return Saved::cannotCreate;
    if (!writeWhole(file.get(), data) || ::fsync(file.get()) != 0) {
        ::unlinkat(dir, name.constData(), 0);
        return Saved::cannotWrite;
    }
    return Saved::done;
}

// Replaces the file `name` of the folder `dir`, open as `old`, by a new file
// that holds `data` and the old file's owner, group, mode and extended
// attributes. Nothing, with the old file and the folder as they were, when
// that cannot be done; cannotWrite when the new file cannot be written in
// full.
std::optional<Saved> replaceByNewFile(int dir, const QByteArray& name, int old, const struct stat& st,
                                      const QByteArray& data)
{
    // A file with a second name is written in place, so that both names keep
    // showing one file.
    if (st.st_nlink > 1)
        return std::nullopt;
    // Nobody else may read the new content before it has the old file's mode.
    NewFile file(dir, 0600);
    if (!file.isOpen())
        return std::nullopt;
    if (!writeWhole(file.get(), data))
        return Saved::cannotWrite;
    // Each of owner, group and mode is changed only where it differs: some
    // file systems (FAT through FUSE) refuse any change of them. Owner and
    // group first, since changing them clears the set-user-id and
    // set-group-id bits, then the extended attributes, since an access list
    // sets the group bits, and the mode last.
    const mode_t mode = st.st_mode & 07777;
    struct stat made{};
    if (::fstat(file.get(), &made) != 0)
        return std::nullopt;
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid)
        && ::fchown(file.get(), made.st_uid != st.st_uid ? st.st_uid : uid_t(-1),
                    made.st_gid != st.st_gid ? st.st_gid : gid_t(-1)) != 0)
        return std::nullopt;
    if (!copyAttributes(old, file.get()) || ::fstat(file.get(), &made) != 0)
        return std::nullopt;
    // The system drops a set-group-id bit it does not allow without failing,
    // so the mode is read back.
    if (((made.st_mode & 07777) != mode && ::fchmod(file.get(), mode) != 0) || ::fstat(file.get(), &made) != 0
        || (made.st_mode & 07777) != mode || made.st_uid != st.st_uid || made.st_gid != st.st_gid)
        return std::nullopt;
    if (::fsync(file.get()) != 0)
        return Saved::cannotWrite;
    if (::renameat(dir, file.name().constData(), dir, name.constData()) != 0)
        return std::nullopt;
    file.placed();
    syncFolder(dir);
    return Saved::done;
}

// Makes sure the file has the room for `size` bytes without changing it.
// A file system that cannot reserve space gets only a content that fits in
// the blocks the file already holds. A reservation that succeeds only in part
// gives back the blocks it took.
bool reserveRoom(int fd, const struct stat& st, off_t size)
{
    if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return true;
    const int error = errno;
    struct stat now{};
    if (::fstat(fd, &now) == 0 && now.st_blocks > st.st_blocks)
        ::ftruncate(fd, st.st_size); // frees the blocks past the end of the file
    return (error == EOPNOTSUPP || error == ENOSYS) && off_t(st.st_blocks) * 512 >= size;
}

// Writes `data` over the locked file `fd` in place (at the header).
Saved writeInPlace(int fd, const struct stat& st, const QByteArray& data)
{
    const off_t size = off_t(data.size());
    if (!reserveRoom(fd, st, size))
        return Saved::cannotWrite;
    if (!writeWhole(fd, data) || (st.st_size > size && ::ftruncate(fd, size) != 0) || ::fsync(fd) != 0)
        return Saved::cannotWrite;
    return Saved::done;
}

// Whether the process may write a file of `size` bytes: past its file-size
// limit a write fails and raises SIGXFSZ, which ends a program that does
// not ignore it.
bool withinSizeLimit(qsizetype size)
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
           || rlim_t(size) <= limit.rlim_cur;
}

// One try at saving over the file `name` of the folder `dir`, waiting for
// its lock until `deadline`; nothing when the name came to name another
// file before the lock was taken.
std::optional<Saved> saveOnce(int dir, const QByteArray& name, const QByteArray& data, Deadline deadline)
{
    struct stat named{};
    if (::fstatat(dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        // A name the file system refuses and a folder where no file can be
        // made fail as a file that cannot be created.
        return errno == ENOENT ? makeFile(dir, name, data) : Saved::cannotCreate;
    // Opened for writing, so that the system says whether this user may; a
    // FIFO or a device is not opened at all.
    if (!S_ISREG(named.st_mode))
        return Saved::cannotCreate;
    const Descriptor old(::openat(dir, name.constData(), O_WRONLY | O_NONBLOCK | openFlags));
    struct stat st{};
    if (old.get() < 0 || ::fstat(old.get(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))
        return Saved::cannotCreate;
    if (!lockBefore(old.get(), deadline))
        return Saved::cannotWrite;
    if (!stillNamed(dir, name, old.get()))
        return std::nullopt;
    if (::fstat(old.get(), &st) != 0)
        return Saved::cannotWrite;
    if (const auto replaced = replaceByNewFile(dir, name, old.get(), st, data))
        return *replaced;
    return writeInPlace(old.get(), st, data);
}

} // namespace

Saved save(const QByteArray& path, const QByteArray& data)
{
    const std::optional<Place> place = walk(path);
    if (!place)
        return Saved::cannotCreate;
    if (!withinSizeLimit(data.size()))
        return Saved::cannotWrite;
    // A save that replaced the file while this one waited for its lock
    // leaves a new file under the name, which is then saved over: the wait
    // for the lock counts over all the tries.
    const Deadline deadline = std::chrono::steady_clock::now() + lockWait;
    for (int attempt = 0; attempt < 10; ++attempt)
        if (const auto saved = saveOnce(place->dir.get(), place->name, data, deadline))
            return *saved;
    return Saved::cannotWrite;
}

int openToRead(const QByteArray& path)
{
    const std::optional<Place> place = walk(path);
    return place ? ::openat(place->dir.get(), place->name.constData(), O_RDONLY | O_NONBLOCK | openFlags) : -1;
}

QList<Entry> list(const QByteArray& path)
{
    QList<Entry> entries;
    const std::optional<Place> place = walk(path);
    if (!place)
        return entries;
    // The very folder that the walk reached is read, never its name again.
    Descriptor listing(::openat(place->dir.get(), place->name.constData(), O_RDONLY | O_DIRECTORY | openFlags));
    DIR* folder = listing.get() >= 0 ? ::fdopendir(listing.get()) : nullptr;
    if (!folder)
        return entries;
    listing.release();
    const auto closeFolder = qScopeGuard([folder] { ::closedir(folder); });
    while (const dirent* found = ::readdir(folder)) {
        const QByteArray name = found->d_name;
        if (name == "." || name == "..")
            continue;
        const std::optional<Place> file =
            walkFrom(Descriptor(::fcntl(::dirfd(folder), F_DUPFD_CLOEXEC, 0)), {name});
        Entry entry{name, {}, false, false};
        if (!file || ::fstatat(file->dir.get(), file->name.constData(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entry.readable = ::faccessat(file->dir.get(), file->name.constData(), R_OK, AT_SYMLINK_NOFOLLOW) == 0;
        entry.writable = ::faccessat(file->dir.get(), file->name.constData(), W_OK, AT_SYMLINK_NOFOLLOW) == 0;
        entries.append(entry);
    }
    return entries;
}

} // namespace platform::wholefile
