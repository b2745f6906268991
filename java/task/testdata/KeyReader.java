import com.sun.midp.lcdui.DefaultEventHandler;
import com.sun.midp.lcdui.EventListener;

/** Prints the events the handset's reader thread hands on, then ends the machine. */
public class KeyReader implements EventListener {
    private int events;

    public static void main(String[] args) throws InterruptedException {
        KeyReader r = new KeyReader();
        DefaultEventHandler.setListener(r);
        new DefaultEventHandler();
        DefaultEventHandler.scheduleTimer(5, 100);
        synchronized (r) {
            while (r.events < 3) {
                r.wait();
            }
        }
        System.out.println("done");
        System.exit(0);
    }

    public synchronized void keyEvent(int kind, int keyCode) {
        System.out.println("key " + kind + " " + keyCode);
        events++;
        notifyAll();
    }

    public void commandEvent(int command) {
    }

    public synchronized void timerEvent(int type) {
        System.out.println("timer " + type);
        events++;
        notifyAll();
    }
}
