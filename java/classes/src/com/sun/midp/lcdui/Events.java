package com.sun.midp.lcdui;

/** The handset's event stream: integers, each event its type and then its values. */
public class Events {
    public static final int KEY = 1;
    public static final int PRESSED = 1;
    public static final int RELEASED = 2;
    public static final int COMMAND = 3;
    public static final int TIMER = 4;

    private Events() {
    }

    public static native void open();

    /** The next integer; the calling thread waits until one comes. */
    public static native int readInt();
}
