package javax.microedition.lcdui;

import java.io.IOException;
import java.io.InputStream;

import com.sun.midp.io.ResourceInputStream;

public class Image {
    // Read by the handset's natives, in this order: data holds the one-bit bitmap and its mask.
    int width;
    int height;
    byte[] data;

    Image() {
    }

    public static Image createImage(int width, int height) {
        if (width <= 0 || height <= 0) {
            throw new IllegalArgumentException();
        }
        return new MutableImage(width, height);
    }

    public static Image createImage(Image source) {
        if (source == null) {
            throw new NullPointerException();
        }
        if (!source.isMutable()) {
            return source;
        }
        return new ImmutableImage(source);
    }

    public static Image createImage(String name) throws IOException {
        if (name == null) {
            throw new NullPointerException();
        }
        if (name.length() > 0 && name.charAt(0) == '/') {
            name = name.substring(1);
        }
        byte[] bytes = readAll(new ResourceInputStream(name));
        try {
            return new ImmutableImage(bytes, 0, bytes.length);
        } catch (IllegalArgumentException e) {
            throw new IOException(e.getMessage());
        }
    }

    public static Image createImage(byte[] imageData, int imageOffset, int imageLength) {
        if (imageData == null) {
            throw new NullPointerException();
        }
        return new ImmutableImage(imageData, imageOffset, imageLength);
    }

    public Graphics getGraphics() {
        if (!isMutable()) {
            throw new IllegalStateException();
        }
        return new Graphics(width, height, this);
    }

    public int getWidth() {
        return width;
    }

    public int getHeight() {
        return height;
    }

    public boolean isMutable() {
        return false;
    }

    private static byte[] readAll(InputStream in) throws IOException {
        byte[] buf = new byte[256];
        int n = 0;
        try {
            for (int b = in.read(); b >= 0; b = in.read()) {
                if (n == buf.length) {
                    byte[] bigger = new byte[buf.length * 2];
                    System.arraycopy(buf, 0, bigger, 0, n);
                    buf = bigger;
                }
                buf[n++] = (byte) b;
            }
        } finally {
            in.close();
        }
        byte[] out = new byte[n];
        System.arraycopy(buf, 0, out, 0, n);
        return out;
    }
}
