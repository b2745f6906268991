package com.orvel.mid.ui;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

public class DirectUtils {
    public DirectUtils() {
    }

    public static DirectGraphics getDirectGraphics(Graphics g) {
        if (g == null) {
            throw new NullPointerException();
        }
        return new DirectGraphicsImp(g);
    }

    /** A mutable image holding the pixels and mask of the PNG data. */
    public static Image createImage(byte[] imageData, int imageOffset, int imageLength) {
        Image decoded = Image.createImage(imageData, imageOffset, imageLength);
        Image image = Image.createImage(decoded.getWidth(), decoded.getHeight());
        directCopyImage(image, decoded);
        return image;
    }

    /**
     * A mutable image filled from one colour: every byte of its pixel plane is the colour's grey
     * (red + green + blue) / 3 as a bit pattern, and it is opaque unless the alpha byte is 0.
     */
    public static Image createImage(int width, int height, int argbColor) {
        Image image = Image.createImage(width, height);
        directSetImage(image, argbColor);
        return image;
    }

    private static native void directCopyImage(Image first, Image second);

    private static native void directSetImage(Image image, int argbColor);
}
