// An application that updates itself through the launcher, with Java's standard library only:
// copy what you need of it.
//
// The launcher starts it as: java JVMOPTS -jar THIS.jar BASEDIR PLATFORMURL APPLICATIONURL ARGS.
// It shows the installed version (the file "version" in BASEDIR). When another version is on
// offer (here the folder after --update-from, standing in for a finished download), it stages
// that version and ends with the restart code; the launcher then copies BASEDIR/update over
// BASEDIR, removes it and starts the application again, which finds itself at the new version.
//
// Staging, so that no start can ever roll half an update:
//   1. write the new files into a new folder of its own beside "update" (the same volume);
//   2. flush every file to the disk and close it;
//   3. rename that folder to "update" in one step; never write inside "update";
//   4. if "update" is there already, leave it alone: it is complete, and the next start rolls it.
// A stager that dies on the way leaves only its own folder, which the launcher never looks at.

import java.io.IOException;
import java.io.InputStream;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;

public final class UpdatingApp {
  // The configuration's update.restartExitCode: a code from 2 to 127 that the application ends
  // with for no other reason (1 is an uncaught exception, 128 and up a signal).
  static final int RESTART_EXIT_CODE = 3;

  public static void main(String[] args) throws IOException, InterruptedException {
    if (args.length < 3) {
      System.err.println("usage: java -jar app.jar BASEDIR PLATFORMURL APPLICATIONURL"
          + " [--update-from FOLDER] (as the launcher starts it)");
      System.exit(2);
    }
    Path base = Path.of(args[0]);
    String installed = version(base);
    System.out.println("example: running version " + installed);

    Path download = offered(args);
    if (download == null || version(download).equals(installed)) {
      System.out.println("example: up to date");
      return;
    }
    Path update = base.resolve("update");
    if (Files.exists(update, LinkOption.NOFOLLOW_LINKS)) {
      // Staged already (by another instance, say), or kept by cleanAfterUpdate: false.
      System.out.println("example: an update is staged already; the next start applies it");
      return;
    }

    // The process id makes the name this stager's own: a folder of that name can only be left
    // by a stager that died, and is removed first.
    Path staging = base.resolve("update.staging-" + ProcessHandle.current().pid());
    if (Files.exists(staging, LinkOption.NOFOLLOW_LINKS)) deleteTree(staging);
    Files.createDirectory(staging);
    try {
      copyTree(download, staging);
    } catch (IOException e) {
      deleteTree(staging);
      throw e;
    }
    if (!rename(staging, update)) {
      System.out.println("example: another update was staged meanwhile; the next start applies it");
      return;
    }
    System.out.println("example: staged version " + version(download)
        + ", asking the launcher for a restart (exit code " + RESTART_EXIT_CODE + ")");
    System.exit(RESTART_EXIT_CODE);
  }

  // The folder after --update-from among the application's own arguments, or null.
  static Path offered(String[] args) {
    for (int i = 3; i + 1 < args.length; i++) {
      if (args[i].equals("--update-from")) return Path.of(args[i + 1]);
    }
    return null;
  }

  static String version(Path folder) throws IOException {
    return Files.readString(folder.resolve("version")).trim();
  }

  // Copies the tree at from into the new folder to: each file written, flushed and closed.
  static void copyTree(Path from, Path to) throws IOException {
    List<Path> folders = new ArrayList<>();
    try (Stream<Path> walk = Files.walk(from)) {
      for (Path source : (Iterable<Path>) walk.sorted()::iterator) {
        Path target = to.resolve(from.relativize(source).toString());
        if (Files.isDirectory(source, LinkOption.NOFOLLOW_LINKS)) {
          Files.createDirectories(target);
          folders.add(target);
        } else if (Files.isRegularFile(source, LinkOption.NOFOLLOW_LINKS)) {
          copyFile(source, target);
        }
        // Links and special files are no part of an update: the launcher would skip them.
      }
    }
    for (Path folder : folders) forceFolder(folder);
  }

  static void copyFile(Path source, Path target) throws IOException {
    try (InputStream in = Files.newInputStream(source);
        FileChannel out =
            FileChannel.open(target, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)) {
      in.transferTo(Channels.newOutputStream(out));
      out.force(true); // on the disk before the folder gets its name
    } // and closed: Windows renames no folder while a file in it is open
  }

  // Flushes a folder's entries to the disk where the system lets a folder be opened so (POSIX);
  // on Windows the open fails and the file system journals the names itself.
  static void forceFolder(Path folder) {
    try (FileChannel channel = FileChannel.open(folder, StandardOpenOption.READ)) {
      channel.force(true);
    } catch (IOException notOnThisSystem) {
      // nothing to do
    }
  }

  // Renames the complete staging folder to "update" in one step; false when another stager's
  // "update" got there first (ours is then removed). Windows refuses the rename for a moment
  // while a virus scanner still reads a new file in the folder, or while a start that has just
  // rolled is still removing the old "update": such a refusal is tried again for 5 seconds.
  static boolean rename(Path staging, Path update) throws IOException, InterruptedException {
    for (int attempt = 1; ; attempt++) {
      try {
        Files.move(staging, update, StandardCopyOption.ATOMIC_MOVE);
        forceFolder(update.getParent());
        return true;
      } catch (AtomicMoveNotSupportedException e) {
        deleteTree(staging);
        throw e; // another volume: staging must be beside "update"
      } catch (IOException e) {
        if (Files.exists(update, LinkOption.NOFOLLOW_LINKS) || attempt == 10) {
          deleteTree(staging);
          if (Files.exists(update, LinkOption.NOFOLLOW_LINKS)) return false;
          throw e;
        }
        Thread.sleep(500);
      }
    }
  }

  static void deleteTree(Path root) throws IOException {
    try (Stream<Path> walk = Files.walk(root)) {
      for (Path p : (Iterable<Path>) walk.sorted(Comparator.reverseOrder())::iterator) {
        Files.deleteIfExists(p);
      }
    }
  }
}
