import java.util.Timer;
import java.util.TimerTask;

import javax.microedition.midlet.MIDlet;

/** Says hello on the console: its start, a descriptor attribute, a timer and the clock. */
public class Hello extends MIDlet {
    private final Timer timer = new Timer();
    private int fired;

    protected void startApp() {
        System.out.println("startApp");
        System.out.println("greeting: " + getAppProperty("Hello-Greeting"));
        long t1 = System.currentTimeMillis();
        long t2 = t1;
        for (int i = 0; i < 1000000 && t2 == t1; i++) {
            Thread.yield();
            t2 = System.currentTimeMillis();
        }
        System.out.println("clock step multiple of 24: " + (t2 != t1 && (t2 - t1) % 24 == 0));
        try {
            System.exit(0);
        } catch (SecurityException e) {
            System.out.println("exit refused");
        }
        timer.schedule(new TimerTask() {
            public void run() {
                fired++;
                System.out.println("timer " + fired);
                if (fired == 2) {
                    timer.cancel();
                    notifyDestroyed();
                }
            }
        }, 50, 100);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
