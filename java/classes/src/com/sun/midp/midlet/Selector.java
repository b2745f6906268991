package com.sun.midp.midlet;

/** The MIDlet chooser of a suite with several MIDlets; it keeps the chosen name. */
public class Selector {
    private Selector() {
    }

    public static void select(String name) {
        storeCurrentMidletName(name);
    }

    private static native void storeCurrentMidletName(String name);
}
