import com.sun.midp.lcdui.DefaultEventHandler;
import com.sun.midp.midlet.Scheduler;
import com.sun.midp.midletsuite.MIDletSuiteImpl;
import javax.microedition.lcdui.Alert;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.List;
import javax.microedition.midlet.MIDlet;

/**
 * An alert of 2000 ms over a list, then one that waits for ever: when each leaves, by the
 * machine's clock.
 */
public class AlertTiming {
    public static void main(String[] args) throws Exception {
        new DefaultEventHandler();
        Scheduler.getScheduler().schedule(MIDletSuiteImpl.open(null), "AlertTiming$Timed");
    }

    public static class Timed extends MIDlet {
        protected void startApp() {
            final Display d = Display.getDisplay(this);
            final List list = new List("List", List.IMPLICIT, new String[] {"One"}, null);
            final Alert timed = new Alert("Timed", "Soon gone", null, null);
            timed.setTimeout(2000);
            new Thread() {
                public void run() {
                    long start = System.currentTimeMillis();
                    d.setCurrent(timed, list);
                    while (d.getCurrent() != list) {
                        pause(24);
                    }
                    System.out.println("timed alert left after " + (System.currentTimeMillis() - start));
                    Alert forever = new Alert("Forever", "Stays", null, null);
                    forever.setTimeout(Alert.FOREVER);
                    d.setCurrent(forever, list);
                    pause(5000);
                    System.out.println("forever alert shown after 5000 ms: " + (d.getCurrent() == forever));
                }
            }.start();
        }

        static void pause(long ms) {
            try {
                Thread.sleep(ms);
            } catch (InterruptedException e) {
                // go on
            }
        }

        protected void pauseApp() {
        }

        protected void destroyApp(boolean unconditional) {
        }
    }
}
