package com.sun.midp.lcdui;

/** Reads the handset's event stream in a thread of its own and hands each event on. */
public class DefaultEventHandler implements Runnable {
    private static EventListener listener;

    public DefaultEventHandler() {
        Events.open();
        Thread reader = new Thread(this);
        reader.start();
    }

    public static synchronized void setListener(EventListener l) {
        listener = l;
    }

    public void run() {
        for (;;) {
            int type = Events.readInt();
            EventListener l;
            synchronized (DefaultEventHandler.class) {
                l = listener;
            }
            try {
                switch (type) {
                    case Events.KEY: {
                        int kind = Events.readInt();
                        int code = Events.readInt();
                        if (l != null) {
                            l.keyEvent(kind, code);
                        }
                        break;
                    }
                    case Events.COMMAND: {
                        int command = Events.readInt();
                        if (l != null) {
                            l.commandEvent(command);
                        }
                        break;
                    }
                    case Events.TIMER: {
                        int timer = Events.readInt();
                        if (l != null) {
                            l.timerEvent(timer);
                        }
                        break;
                    }
                    default:
                        break;
                }
            } catch (RuntimeException e) {
                // one listener's fault does not stop the stream
            }
        }
    }

    public static native void scheduleTimer(int type, int delay);

    public static native int getKeyCode(int gameAction);

    public static native int getGameAction(int keyCode);

    public static native int getSystemKey(int keyCode);

    public static native String getKeyName(int keyCode);

    /** Puts the current screen's commands on the soft keys (the first count of the array). */
    public static native void updateCommandSet(javax.microedition.lcdui.Command[] commands, int count);

    /** True while the command menu is open: the event is the menu's. */
    public static native boolean menuKeyEvent(int type, int keyCode);

    public static native boolean menuPointerEvent(int type, int x, int y);

    public static native void paintMenu();

    public static native void dismissMenu();
}
