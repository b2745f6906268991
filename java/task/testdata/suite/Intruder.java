/** A suite's class that reaches for the handset's internal classes. */
public class Intruder {
    public static void main(String[] args) {
        try {
            com.sun.midp.midlet.Scheduler.getScheduler();
            System.out.println("linked an internal class");
        } catch (Throwable t) {
            System.out.println("refused");
        }
        try {
            Class.forName("com.sun.midp.Main");
            System.out.println("found an internal class");
        } catch (Throwable t) {
            System.out.println("refused by name");
        }
    }
}
