#pragma once
// Saving a file whole in folders that other users share: a class folder that
// the pupils' group may write, a sticky folder, a folder of another user's, a
// FAT stick. It knows nothing of what the files hold. These are its rules.
//
// Reaching a file. A path is walked one name at a time from "/" (or the
// working folder), each folder held open, so that every later step works on
// the folder and the name it checked: nothing swapped in between a check and
// its use is taken. A link met on the way, the file's own name included, is
// followed only where nobody else could have put it there: in a folder that
// nobody but this user and root may write (it belongs to one of them, and
// its group and others have no write bit). In any other folder (one that the
// class or everybody may write, a sticky one, one of another user's) no link
// is followed, whoever owns it: a rename keeps a link's owner, so anybody who
// may write such a folder may move into it a link of this user's or of
// root's, from anywhere they may write, under any name. A path through a
// link that is not followed reaches no file: it is neither read nor written
// nor listed. Reading and listing follow the same rule as saving; a listing
// reads the very folder that its walk reached, and walks each entry from
// there.
//
// A new file is written under a name of the program's own,
// ".hyakumasu-XXXXXX.tmp", in the folder it is for, flushed to the disk and
// only then given its name by a rename that never replaces a file
// (renameat2 with RENAME_NOREPLACE), or by a second name where that is not
// supported; it appears whole or not at all. On a file system that has
// neither (FAT) it is made, exclusively, and then written, so a kill there
// can leave it empty or short.
//
// The content is checked against the process's file-size limit before
// anything is made or written: a content past it fails as a write failure,
// and no write ever raises SIGXFSZ.
//
// An existing file must be a regular file that its owner may write and this
// user may write. The save takes the file's lock (flock), waiting for it 3
// seconds at most in all, with the signals that end the program let through
// meanwhile (platform/signals.h): nothing is written yet. When the lock does
// not come, the save fails as a write failure and the file stays as it was.
// Holding the lock, and once sure that the name still names the locked file
// (a save that replaced it meanwhile makes it try again, within the same 3
// seconds and 10 times at most), it replaces the
// file: a new file as above, made with no rights for anybody else, is given
// the old file's owner, group, extended attributes (its access list among
// them) and mode, flushed, and renamed over the old one. A kill, a full disk
// or a file-size limit then leaves the old file whole.
//
// Where that cannot be done (the file has a second name, no file can be made
// in the folder, the owner, group or attributes cannot all be given to a new
// file, the folder refuses the rename) the file is written in place, still
// under its lock, which keeps all of that: the old bytes stay as they are
// until the room for the new content is reserved on the disk and the
// file-size limit is checked (a failure there leaves the file and its blocks
// as they were); then one write puts the whole new content at the start of
// the file, the file is cut to its length and flushed. When the cut or the
// flush fails after that write, the save reports the write failure with the
// file already holding the new content (and, where the cut failed, old
// bytes after it). A SIGKILL during that
// write can leave the new bytes of a file longer than one page up to a page
// boundary and the old ones after it, or, between the write and the cut, the
// old bytes past the new length after the whole new content; a power loss
// before the flush ends can leave any mix of old and new blocks.
//
// Leftovers. A save that was killed can leave its new file behind. Each new
// file is locked while a save writes it, and every save that makes a new
// file removes, in the folder it saves to, the files under the program's own
// temporary name that no save holds locked and that belong to the owner its
// own new file got: this user, or, on a file system that keeps no owners (a
// FAT stick mounted for every user, where every file shows one owner), that
// one owner. No other file is ever removed.

#include <QByteArray>
#include <QList>

#include <sys/stat.h>

namespace platform::wholefile {

// How a save ended.
enum class Saved {
    done,
    // The file cannot be created or may not be written: a missing folder, a
    // folder where no file can be made, a name the file system refuses, a
    // file that is not a regular one or may not be written, a link that is
    // not followed. Nothing was written.
    cannotCreate,
    // The new content could not be written in full (a full disk, the
    // file-size limit, a lock that did not come); the old file is kept as it
    // was, short of a write in place that failed in the write itself.
    cannotWrite,
};

// Saves `data` as the whole content of the file at `path`.
Saved save(const QByteArray& path, const QByteArray& data);

// Opens the file at `path` for reading, without waiting (a FIFO or a device
// in its place is not waited for). Gives the descriptor, which the caller
// closes, or -1 when the file is missing, cannot be read or lies behind a
// link that is not followed.
int openToRead(const QByteArray& path);

// An entry of a folder, as the link rule leads to it.
struct Entry {
    QByteArray name;    // in the folder
    struct stat status; // of the file the name leads to
    bool readable;      // by this user
    bool writable;      // by this user
};

// The entries of the folder at `path`, in the order the folder gives them,
// but for "." and ".." and those that lead nowhere (behind a link that is
// not followed, or a link to nothing). Empty when the folder is missing,
// cannot be read or lies behind a link that is not followed.
QList<Entry> list(const QByteArray& path);

} // namespace platform::wholefile
