package javax.microedition.lcdui;

public class Graphics {
    public static final int HCENTER = 1;
    public static final int VCENTER = 2;
    public static final int LEFT = 4;
    public static final int RIGHT = 8;
    public static final int TOP = 16;
    public static final int BOTTOM = 32;
    public static final int BASELINE = 64;
    public static final int SOLID = 0;
    public static final int DOTTED = 1;

    // Read by the handset's natives, in this order. The clip is in target coordinates.
    private int transX;
    private int transY;
    private short[] clip = new short[4];
    private boolean clipped;
    private int clipX2;
    private int clipY2;
    private int rgbColor;
    private int gray;
    private int pixel;
    private int style;
    private Font currentFont;
    private int maxWidth;
    private int maxHeight;
    private Object destination;

    Graphics(int width, int height, Object destination) {
        this.maxWidth = width;
        this.maxHeight = height;
        this.destination = destination;
        reset();
        init();
    }

    // Back to a fresh state for a new paint.
    void reset() {
        transX = 0;
        transY = 0;
        rgbColor = 0;
        gray = 0;
        pixel = 0;
        style = SOLID;
        currentFont = Font.getDefaultFont();
        setClip(0, 0, maxWidth, maxHeight);
    }

    public void translate(int x, int y) {
        transX += x;
        transY += y;
    }

    public int getTranslateX() {
        return transX;
    }

    public int getTranslateY() {
        return transY;
    }

    public int getColor() {
        return rgbColor;
    }

    public int getRedComponent() {
        return (rgbColor >> 16) & 0xFF;
    }

    public int getGreenComponent() {
        return (rgbColor >> 8) & 0xFF;
    }

    public int getBlueComponent() {
        return rgbColor & 0xFF;
    }

    public int getGrayScale() {
        return gray;
    }

    public void setColor(int red, int green, int blue) {
        if ((red | green | blue) < 0 || red > 255 || green > 255 || blue > 255) {
            throw new IllegalArgumentException("Value out of range");
        }
        rgbColor = (red << 16) | (green << 8) | blue;
        gray = (red * 76 + green * 150 + blue * 29) >> 8;
        pixel = getPixel(rgbColor, gray, false);
    }

    public void setColor(int rgb) {
        setColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }

    public void setGrayScale(int value) {
        if (value < 0 || value > 255) {
            throw new IllegalArgumentException("Gray value out of range");
        }
        rgbColor = (value << 16) | (value << 8) | value;
        gray = value;
        pixel = getPixel(rgbColor, gray, true);
    }

    public Font getFont() {
        return currentFont;
    }

    public void setStrokeStyle(int style) {
        if (style != SOLID && style != DOTTED) {
            throw new IllegalArgumentException("Illegal style");
        }
        this.style = style;
    }

    public int getStrokeStyle() {
        return style;
    }

    public void setFont(Font font) {
        currentFont = font == null ? Font.getDefaultFont() : font;
    }

    public int getClipX() {
        return clip[0] - transX;
    }

    public int getClipY() {
        return clip[1] - transY;
    }

    public int getClipWidth() {
        return clip[2];
    }

    public int getClipHeight() {
        return clip[3];
    }

    public void clipRect(int x, int y, int width, int height) {
        int x1 = x + transX;
        int y1 = y + transY;
        int x2 = x1 + width;
        int y2 = y1 + height;
        if (width <= 0 || height <= 0) {
            x2 = x1;
            y2 = y1;
        }
        store(Math.max(x1, clip[0]), Math.max(y1, clip[1]),
              Math.min(x2, clip[0] + clip[2]), Math.min(y2, clip[1] + clip[3]));
    }

    public void setClip(int x, int y, int width, int height) {
        int x1 = x + transX;
        int y1 = y + transY;
        int x2 = width <= 0 ? x1 : x1 + width;
        int y2 = height <= 0 ? y1 : y1 + height;
        store(x1, y1, x2, y2);
    }

    // Keeps the clip inside the target, so that it fits the 16-bit fields.
    private void store(int x1, int y1, int x2, int y2) {
        x1 = Math.max(0, Math.min(x1, maxWidth));
        y1 = Math.max(0, Math.min(y1, maxHeight));
        x2 = Math.max(x1, Math.min(x2, maxWidth));
        y2 = Math.max(y1, Math.min(y2, maxHeight));
        clip[0] = (short) x1;
        clip[1] = (short) y1;
        clip[2] = (short) (x2 - x1);
        clip[3] = (short) (y2 - y1);
        clipX2 = x2;
        clipY2 = y2;
        clipped = x1 != 0 || y1 != 0 || x2 != maxWidth || y2 != maxHeight;
    }

    public native void drawLine(int x1, int y1, int x2, int y2);

    public native void fillRect(int x, int y, int width, int height);

    public native void drawRect(int x, int y, int width, int height);

    public native void drawRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight);

    public native void fillRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight);

    public native void fillArc(int x, int y, int width, int height, int startAngle, int arcAngle);

    public native void drawArc(int x, int y, int width, int height, int startAngle, int arcAngle);

    public native void drawString(String str, int x, int y, int anchor);

    public native void drawSubstring(String str, int offset, int len, int x, int y, int anchor);

    public native void drawChar(char character, int x, int y, int anchor);

    public native void drawChars(char[] data, int offset, int length, int x, int y, int anchor);

    public native void drawImage(Image img, int x, int y, int anchor);

    // The image flipping the pixels under its black ones.
    native void drawInvertedImage(Image img, int x, int y, int anchor);

    private native int getPixel(int rgb, int gray, boolean isGray);

    private native void init();
}
