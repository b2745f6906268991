package com.orvel.mid.ui;

import javax.microedition.lcdui.Graphics;

/** The direct graphics of one Graphics: the handset draws through its fields. */
final class DirectGraphicsImp implements DirectGraphics {
    private final Graphics graphics;

    DirectGraphicsImp(Graphics graphics) {
        this.graphics = graphics;
    }

    public native void drawPolygon(int[] xPoints, int xOffset, int[] yPoints, int yOffset, int nPoints, int argbColor);

    public native void drawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int argbColor);

    public native void fillPolygon(int[] xPoints, int xOffset, int[] yPoints, int yOffset, int nPoints, int argbColor);

    public native void fillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int argbColor);

    public native int getAlphaComponent();

    public native void setAlphaComponent(int alpha);
}
