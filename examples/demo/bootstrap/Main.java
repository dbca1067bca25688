// A stand-in for the platform bootstrap: it prints the arguments it received from the launcher
// and the message file of the installation, so the demo shows both the launch and the update.
import java.nio.file.Files;
import java.nio.file.Path;

public final class Main {
  public static void main(String[] args) throws Exception {
    System.out.println();
    System.out.println("bootstrap: received " + args.length + " arguments");
    for (int i = 0; i < args.length; i++) {
      System.out.println("  [" + i + "] \"" + args[i] + "\"");
    }
    // The launcher passes the base directory after -jar BOOTSTRAP (the JVM consumes those).
    if (args.length > 0) {
      Path message = Path.of(args[0], "message.txt");
      String text = Files.exists(message) ? Files.readString(message).trim() : "(no message.txt)";
      System.out.println("bootstrap: installation says: " + text);
    }
  }
}
