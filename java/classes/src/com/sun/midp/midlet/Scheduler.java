package com.sun.midp.midlet;

import javax.microedition.midlet.MIDlet;
import javax.microedition.midlet.MIDletStateChangeException;

import com.sun.midp.midletsuite.MIDletSuiteImpl;

/** Runs the suite's first MIDlet from start to its end. */
public class Scheduler {
    private static final int ACTIVE = 1;
    private static final int PAUSED = 2;
    private static final int DESTROYED = 3;

    private static Scheduler scheduler;
    private static boolean running;

    private MIDletSuiteImpl suite;
    private boolean creating;
    private MIDlet midlet;
    private MIDletPeer peer;
    private int state;

    private Scheduler() {
    }

    public static synchronized Scheduler getScheduler() {
        if (scheduler == null) {
            scheduler = new Scheduler();
        }
        return scheduler;
    }

    /** True while a MIDlet suite runs: the system exit is then not the MIDlet's to call. */
    public static boolean isRunning() {
        return running;
    }

    public static void register(MIDlet m, MIDletPeer p) {
        Scheduler s = scheduler;
        if (s == null || !s.creating || s.midlet != null) {
            throw new SecurityException("MIDlets are created by the application manager");
        }
        s.midlet = m;
        s.peer = p;
    }

    /** The class of MIDlet line n: its third field. */
    static String midletClass(String line) {
        int first = line.indexOf(',');
        int second = first < 0 ? -1 : line.indexOf(',', first + 1);
        if (second < 0) {
            return null;
        }
        return line.substring(second + 1).trim();
    }

    static String midletName(String line) {
        int first = line.indexOf(',');
        return (first < 0 ? line : line.substring(0, first)).trim();
    }

    /** Creates and starts the MIDlet, and returns when it has ended. */
    public void schedule(MIDletSuiteImpl s, String className) throws Exception {
        suite = s;
        running = true;
        String name = className;
        if (className == null || className.length() == 0) {
            String[] lines = Selector.midletLines(s);
            if (lines.length == 0) {
                throw new ClassNotFoundException("MIDlet-1 is missing");
            }
            String line = lines[0];
            if (lines.length > 1) {
                // Several MIDlets: the user picks one first.
                Selector selector;
                creating = true;
                try {
                    selector = new Selector(s, lines);
                } finally {
                    creating = false;
                }
                start();
                waitForEnd();
                line = selector.chosen();
                if (line == null) {
                    return;
                }
                synchronized (this) {
                    midlet = null;
                    peer = null;
                    state = 0;
                }
            }
            className = midletClass(line);
            name = midletName(line);
            if (className == null || className.length() == 0) {
                throw new ClassNotFoundException("MIDlet-1 names no class: " + line);
            }
        }
        MIDletSuiteImpl.storeCurrentMidletName(name);
        Class c = Class.forName(className);
        creating = true;
        Object o;
        try {
            o = c.newInstance();
        } finally {
            creating = false;
        }
        if (!(o instanceof MIDlet) || midlet != o) {
            throw new ClassNotFoundException(className + " is not a MIDlet");
        }
        start();
        waitForEnd();
    }

    private void waitForEnd() {
        synchronized (this) {
            while (state != DESTROYED) {
                try {
                    wait();
                } catch (InterruptedException e) {
                    // keep waiting for the end
                }
            }
        }
    }

    private void start() {
        synchronized (this) {
            state = ACTIVE;
        }
        try {
            peer.startApp();
        } catch (MIDletStateChangeException e) {
            destroy();
        } catch (Throwable t) {
            printException(t.toString());
            destroy();
        }
    }

    private void destroy() {
        try {
            peer.destroyApp(true);
        } catch (Throwable t) {
            // the MIDlet ends whatever it says
        }
        synchronized (this) {
            state = DESTROYED;
            notifyAll();
        }
    }

    public void midletDestroyed(MIDlet m) {
        synchronized (this) {
            state = DESTROYED;
            notifyAll();
        }
    }

    public void midletPaused(MIDlet m) {
        synchronized (this) {
            if (state == ACTIVE) {
                state = PAUSED;
            }
        }
    }

    public void resumeRequest(MIDlet m) {
        synchronized (this) {
            if (state != PAUSED) {
                return;
            }
        }
        new Thread() {
            public void run() {
                start();
            }
        }.start();
    }

    public String getAppProperty(String key) {
        return suite == null ? null : suite.getProperty(key);
    }

    private static native void printException(String text);
}
