// The workstation's identity on real folders: kept where it was made, given up by a copy of its folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/store/workstation_identity.h"
#include "platform/private_file.h"

namespace corvel {
namespace {

using Origin = WorkstationIdentity::Origin;

const QString kMachine = QStringLiteral("3f1c0d9a5b7e4c2a8d6f0e1b2c3d4e5f");
const QString kOtherMachine = QStringLiteral("9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b");

WorkstationIdentity::Made ensureOn(const QString& folder, const QString& machine) {
    return WorkstationIdentity::ensure(folder, WorkstationIdentity::placeOf(folder, machine));
}

QString fileIn(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(WorkstationIdentity::kFileName));
}

// Every file of the folder into another, as a copy of the folder carries them.
void copyFiles(const QString& from, const QString& to) {
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
        ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)));
    }
}

TEST(WorkstationIdentityTest, TheOriginalKeepsItsIdentityAndACopyOfItsFolderTakesItsOwn) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString original = root.filePath(QStringLiteral("original"));
    ASSERT_TRUE(QDir().mkpath(original));
    const WorkstationIdentity::Made first = ensureOn(original, kMachine);
    ASSERT_TRUE(first.created);
    EXPECT_EQ(first.origin, Origin::here);
    EXPECT_FALSE(PrivateFile::readAll(fileIn(original)).contains(kMachine.toLatin1())) << "the machine's id is hashed";

    // Its own restart, through another spelling of the same folder.
    const WorkstationIdentity::Made again = ensureOn(root.filePath(QStringLiteral("original/../original")), kMachine);
    EXPECT_EQ(again.id, first.id);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.origin, Origin::here);

    const struct Case {
        const char* name;
        const char* folder;  // where the copy lies; empty: the original's own folder
        const QString* machine;
        Origin origin;
    } cases[] = {
        {"a copy beside the original", "copy", &kMachine, Origin::otherFolder},
        {"a copy on another machine, at another path", "elsewhere", &kOtherMachine, Origin::otherMachine},
        {"the same folder started by another machine (a disk moved)", "", &kOtherMachine, Origin::otherMachine},
    };
    QString disk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString folder = original;
        if (*c.folder) {
            folder = root.filePath(QString::fromLatin1(c.folder));
            ASSERT_TRUE(QDir().mkpath(folder));
            copyFiles(original, folder);
        } else {
            // Not the original itself, which the cases after this one still start.
            disk = root.filePath(QStringLiteral("disk"));
            ASSERT_TRUE(QDir().mkpath(disk));
            copyFiles(original, disk);
            ensureOn(disk, kMachine);
            folder = disk;
        }
        const WorkstationIdentity::Made copy = ensureOn(folder, *c.machine);
        EXPECT_NE(copy.id, first.id);
        EXPECT_TRUE(copy.created);
        EXPECT_EQ(copy.origin, c.origin);
        EXPECT_EQ(WorkstationIdentity::read(folder), copy.id);
        // Once taken, the copy's identity is its own at its next start.
        const WorkstationIdentity::Made copyAgain = ensureOn(folder, *c.machine);
        EXPECT_EQ(copyAgain.id, copy.id);
        EXPECT_EQ(copyAgain.origin, Origin::here);
        // And the original's own start is not affected by its copy.
        EXPECT_EQ(ensureOn(original, kMachine).id, first.id);
    }
}

TEST(WorkstationIdentityTest, AMovedFolderIsToldAndTakesANewIdentity) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString before = root.filePath(QStringLiteral("before"));
    const QString after = root.filePath(QStringLiteral("after"));
    ASSERT_TRUE(QDir().mkpath(before));
    const QString id = ensureOn(before, kMachine).id;
    ASSERT_TRUE(QDir().rename(before, after));
    const WorkstationIdentity::Made moved = ensureOn(after, kMachine);
    EXPECT_EQ(moved.origin, Origin::otherFolder);
    EXPECT_EQ(moved.previous, id);
    EXPECT_NE(moved.id, id);
}

// The file of an earlier version names no place: it stays this workstation's and names its place from then on, so a
// copy made after is told. A file whose place does not read is set aside like one whose identity does not.
TEST(WorkstationIdentityTest, AnEarlierVersionsFileIsKeptAndBoundAndADamagedOneSetAside) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString earlier = QStringLiteral("0b7e1a52-4c3d-4e8f-9a6b-2d5c7e9f1a3b");
    PrivateFile::writeAtomically(fileIn(folder.path()), earlier.toLatin1() + '\n');
    const WorkstationIdentity::Made bound = ensureOn(folder.path(), kMachine);
    EXPECT_EQ(bound.id, earlier);
    EXPECT_TRUE(bound.bound);
    EXPECT_FALSE(bound.created);
    EXPECT_EQ(ensureOn(folder.path(), kMachine).id, earlier);
    EXPECT_EQ(ensureOn(folder.path(), kOtherMachine).origin, Origin::otherMachine);

    PrivateFile::writeAtomically(fileIn(folder.path()), earlier.toLatin1() + "\nplace 12ab\nmachine 34cd\n");
    const WorkstationIdentity::Made damaged = ensureOn(folder.path(), kMachine);
    EXPECT_NE(damaged.id, earlier);
    EXPECT_TRUE(damaged.created);
    EXPECT_EQ(damaged.setAside, fileIn(folder.path()) + QStringLiteral(".unreadable"));
    EXPECT_TRUE(QFile::exists(damaged.setAside));
}

}  // namespace
}  // namespace corvel
