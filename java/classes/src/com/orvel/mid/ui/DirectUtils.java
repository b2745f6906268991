package com.orvel.mid.ui;

import javax.microedition.lcdui.Graphics;

public class DirectUtils {
    public DirectUtils() {
    }

    public static DirectGraphics getDirectGraphics(Graphics g) {
        if (g == null) {
            throw new NullPointerException();
        }
        return new DirectGraphicsImp(g);
    }
}
