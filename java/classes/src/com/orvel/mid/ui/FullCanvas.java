package com.orvel.mid.ui;

import javax.microedition.lcdui.Canvas;

/** A canvas over the whole display, without the soft-key line. */
public abstract class FullCanvas extends Canvas {
    protected FullCanvas() {
    }

    public int getHeight() {
        return INTgetHeight();
    }

    private static native int INTgetHeight();
}
