package javax.microedition.lcdui;

import com.sun.midp.lcdui.DefaultEventHandler;
import com.sun.midp.lcdui.EventListener;
import com.sun.midp.lcdui.Events;
import java.util.Vector;
import javax.microedition.midlet.MIDlet;

public class Display {
    private static Display display;

    // Command events that are no command, and the timer's own.
    private static final int MENU_OPENED = -1;
    private static final int MENU_CLOSED = -2;
    private static final int TIMER = -100;

    private static final class CommandEvent {
        final int id;

        CommandEvent(int id) {
            this.id = id;
        }
    }

    private final DeviceCaps caps = DeviceCaps.get();
    private final Graphics screen = new Graphics(caps.width, caps.fullHeight, null);
    private Displayable current;

    // The event thread's work: key events, serial calls and one pending repaint rectangle.
    private final Object lock = new Object();
    private final Object paintLock = new Object();
    private final Vector queue = new Vector();
    private boolean repaintPending;
    private int repaintX1;
    private int repaintY1;
    private int repaintX2;
    private int repaintY2;

    private Display() {
        Thread events = new Thread(new Runnable() {
            public void run() {
                loop();
            }
        });
        events.start();
        DefaultEventHandler.setListener(new EventListener() {
            public void keyEvent(int kind, int keyCode) {
                post(new int[] {kind, keyCode});
            }

            public void commandEvent(int command) {
                post(new CommandEvent(command));
            }

            public void timerEvent(int type) {
                post(new CommandEvent(TIMER));
            }
        });
    }

    public static Display getDisplay(MIDlet m) {
        if (m == null) {
            throw new NullPointerException();
        }
        synchronized (Display.class) {
            if (display == null) {
                display = new Display();
            }
            return display;
        }
    }

    public boolean isColor() {
        return caps.displayIsColor;
    }

    public int numColors() {
        return 1 << caps.displayDepth;
    }

    public Displayable getCurrent() {
        return current;
    }

    public void setCurrent(Displayable next) {
        if (next == null) {
            return;
        }
        if (next instanceof Alert) {
            // An alert alone returns to the screen shown now.
            Displayable back = current;
            showAlert((Alert) next, back instanceof Alert ? ((Alert) back).next : back);
            return;
        }
        show(next);
    }

    public void setCurrent(Alert alert, Displayable nextDisplayable) {
        if (alert == null || nextDisplayable == null) {
            throw new NullPointerException();
        }
        if (nextDisplayable instanceof Alert) {
            throw new IllegalArgumentException();
        }
        showAlert(alert, nextDisplayable);
    }

    private void showAlert(Alert alert, Displayable next) {
        alert.next = next;
        show(alert);
        AlertType type = alert.getType();
        if (type != null) {
            type.playSound(this);
        }
    }

    private void show(Displayable next) {
        Displayable old;
        synchronized (lock) {
            old = current;
            if (old == next) {
                return;
            }
            current = next;
            next.display = this;
        }
        if (old != null) {
            old.hidden();
        }
        DefaultEventHandler.dismissMenu();
        commandsChanged(next);
        next.shown();
        repaint(next, 0, 0, caps.width, caps.fullHeight);
    }

    // The soft keys show the current screen's commands.
    void commandsChanged(Displayable d) {
        synchronized (lock) {
            if (d != current) {
                return;
            }
        }
        Command[] set = d.commandSet();
        DefaultEventHandler.updateCommandSet(set, set.length);
    }

    // The handset's one timer event, for the current screen (a ticker, an alert's end).
    void scheduleTimer(int delay) {
        DefaultEventHandler.scheduleTimer(TIMER, delay < 0 ? 0 : delay);
    }

    private void command(Displayable target, int id) {
        if (id == TIMER) {
            if (target != null) {
                target.timerEvent();
            }
            return;
        }
        if (id == MENU_OPENED) {
            DefaultEventHandler.paintMenu();
            return;
        }
        if (id == MENU_CLOSED) {
            repaint(target, 0, 0, caps.width, caps.fullHeight);
            return;
        }
        if (target == null) {
            return;
        }
        Command[] set = target.commandSet();
        for (int i = 0; i < set.length; i++) {
            if (set[i].id() == id) {
                target.commandAction(set[i]);
                return;
            }
        }
    }

    public void callSerially(Runnable r) {
        if (r == null) {
            return;
        }
        post(r);
    }

    boolean isShowing(Displayable d) {
        return current == d;
    }

    int width() {
        return caps.width;
    }

    int height() {
        return caps.height;
    }

    void repaint(Displayable d, int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) {
            return;
        }
        int x2 = x + w;
        int y2 = y + h;
        synchronized (lock) {
            if (d != current) {
                return;
            }
            if (repaintPending) {
                repaintX1 = Math.min(repaintX1, x);
                repaintY1 = Math.min(repaintY1, y);
                repaintX2 = Math.max(repaintX2, x2);
                repaintY2 = Math.max(repaintY2, y2);
            } else {
                repaintPending = true;
                repaintX1 = x;
                repaintY1 = y;
                repaintX2 = x2;
                repaintY2 = y2;
            }
            lock.notifyAll();
        }
    }

    // Paints the pending rectangle now, on the caller's thread.
    void serviceRepaints(Displayable d) {
        synchronized (paintLock) {
            int x1;
            int y1;
            int x2;
            int y2;
            Displayable target;
            synchronized (lock) {
                if (!repaintPending || d != current) {
                    return;
                }
                repaintPending = false;
                x1 = Math.max(0, repaintX1);
                y1 = Math.max(0, repaintY1);
                x2 = Math.min(caps.width, repaintX2);
                y2 = Math.min(caps.fullHeight, repaintY2);
                target = current;
            }
            if (x1 >= x2 || y1 >= y2) {
                return;
            }
            // A canvas paints only its own rows: those below it are the soft-key line's, which
            // the refresh still copies.
            int paintY2 = Math.min(y2, paintHeight(target));
            try {
                if (paintY2 > y1) {
                    screen.reset();
                    screen.setClip(x1, y1, x2 - x1, paintY2 - y1);
                    target.paintAll(screen);
                }
            } finally {
                refresh(x1, y1, x2, y2);
            }
        }
    }

    private int paintHeight(Displayable d) {
        return d instanceof Canvas ? ((Canvas) d).getHeight() : caps.fullHeight;
    }

    private void post(Object work) {
        synchronized (lock) {
            queue.addElement(work);
            lock.notifyAll();
        }
    }

    private void loop() {
        for (;;) {
            Object work = null;
            Displayable target;
            boolean paint;
            synchronized (lock) {
                while (queue.isEmpty() && !repaintPending) {
                    try {
                        lock.wait();
                    } catch (InterruptedException e) {
                        // keep serving
                    }
                }
                // Keys and commands first; serial calls wait for the pending paint.
                if (!queue.isEmpty() && (!repaintPending || !(queue.elementAt(0) instanceof Runnable))) {
                    work = queue.elementAt(0);
                    queue.removeElementAt(0);
                }
                target = current;
                paint = work == null;
            }
            try {
                if (paint) {
                    serviceRepaints(target);
                } else if (work instanceof int[]) {
                    int[] key = (int[]) work;
                    // While the command menu is open the keys are the menu's.
                    if (target != null && !DefaultEventHandler.menuKeyEvent(key[0], key[1])) {
                        target.keyEvent(key[0], key[1]);
                    }
                } else if (work instanceof CommandEvent) {
                    command(target, ((CommandEvent) work).id);
                } else {
                    ((Runnable) work).run();
                }
            } catch (Throwable t) {
                // One handler's fault does not stop the events; the developer sees it.
                System.out.println("Uncaught exception in an event: " + t);
            }
        }
    }

    static native boolean playAlertSound(int type);

    static native void refresh(int x1, int y1, int x2, int y2);

    static native void setHorizontalScroll(int position);

    static native void setVerticalScroll(int position);

    static native void setInputMode(int mode);

    static boolean isPressed(int kind) {
        return kind == Events.PRESSED;
    }
}
