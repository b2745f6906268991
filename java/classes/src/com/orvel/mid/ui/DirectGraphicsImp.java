package com.orvel.mid.ui;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

/** The direct graphics of one Graphics: the handset draws through its fields. */
final class DirectGraphicsImp implements DirectGraphics {
    private final Graphics graphics;

    DirectGraphicsImp(Graphics graphics) {
        this.graphics = graphics;
    }

    public void drawImage(Image img, int x, int y, int anchor, int manipulation) {
        blitImage(img, x, y, anchor, manipulation);
    }

    public void drawPixels(byte[] pixels, byte[] transparencyMask, int offset, int scanlength, int x, int y,
                           int width, int height, int manipulation, int format) {
        blitPixels(pixels, transparencyMask, offset, scanlength, x, y, width, height, manipulation, format);
    }

    public void getPixels(byte[] pixels, byte[] transparencyMask, int offset, int scanlength, int x, int y,
                          int width, int height, int format) {
        fetchPixels(pixels, transparencyMask, offset, scanlength, x, y, width, height, format);
    }

    private native void blitImage(Image img, int x, int y, int anchor, int manipulation);

    private native void blitPixels(byte[] pixels, byte[] mask, int offset, int scanlength, int x, int y, int width,
                                   int height, int manipulation, int format);

    private native void fetchPixels(byte[] pixels, byte[] mask, int offset, int scanlength, int x, int y, int width,
                                    int height, int format);

    public native void drawPolygon(int[] xPoints, int xOffset, int[] yPoints, int yOffset, int nPoints, int argbColor);

    public native void drawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int argbColor);

    public native void fillPolygon(int[] xPoints, int xOffset, int[] yPoints, int yOffset, int nPoints, int argbColor);

    public native void fillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int argbColor);

    public native int getAlphaComponent();

    public native void setAlphaComponent(int alpha);
}
