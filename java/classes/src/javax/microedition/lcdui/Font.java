package javax.microedition.lcdui;

public final class Font {
    public static final int STYLE_PLAIN = 0;
    public static final int STYLE_BOLD = 1;
    public static final int STYLE_ITALIC = 2;
    public static final int STYLE_UNDERLINED = 4;
    public static final int SIZE_SMALL = 8;
    public static final int SIZE_MEDIUM = 0;
    public static final int SIZE_LARGE = 16;
    public static final int FACE_SYSTEM = 0;
    public static final int FACE_MONOSPACE = 32;
    public static final int FACE_PROPORTIONAL = 64;

    // Read by the handset's natives, in this order.
    private int face;
    private int style;
    private int size;
    private int baseline;
    private int height;

    private static Font defaultFont;
    private static final Font[] cache = new Font[3 * 8 * 3];

    private Font(int face, int style, int size) {
        this.face = face;
        this.style = style;
        this.size = size;
        init(face, style, size);
    }

    public static synchronized Font getDefaultFont() {
        if (defaultFont == null) {
            defaultFont = getFont(FACE_SYSTEM, STYLE_PLAIN, SIZE_MEDIUM);
        }
        return defaultFont;
    }

    public static Font getFont(int face, int style, int size) {
        int f;
        if (face == FACE_SYSTEM) {
            f = 0;
        } else if (face == FACE_MONOSPACE) {
            f = 1;
        } else if (face == FACE_PROPORTIONAL) {
            f = 2;
        } else {
            throw new IllegalArgumentException("Unsupported face");
        }
        if ((style & ~(STYLE_BOLD | STYLE_ITALIC | STYLE_UNDERLINED)) != 0) {
            throw new IllegalArgumentException("Illegal style");
        }
        int s;
        if (size == SIZE_SMALL) {
            s = 0;
        } else if (size == SIZE_MEDIUM) {
            s = 1;
        } else if (size == SIZE_LARGE) {
            s = 2;
        } else {
            throw new IllegalArgumentException("Unsupported size");
        }
        int key = (f * 8 + style) * 3 + s;
        synchronized (cache) {
            Font font = cache[key];
            if (font == null) {
                font = new Font(face, style, size);
                cache[key] = font;
            }
            return font;
        }
    }

    public int getStyle() {
        return style;
    }

    public int getSize() {
        return size;
    }

    public int getFace() {
        return face;
    }

    public boolean isPlain() {
        return style == STYLE_PLAIN;
    }

    public boolean isBold() {
        return (style & STYLE_BOLD) != 0;
    }

    public boolean isItalic() {
        return (style & STYLE_ITALIC) != 0;
    }

    public boolean isUnderlined() {
        return (style & STYLE_UNDERLINED) != 0;
    }

    public int getHeight() {
        return height;
    }

    public int getBaselinePosition() {
        return baseline;
    }

    public native int charWidth(char ch);

    public native int charsWidth(char[] ch, int offset, int length);

    public native int stringWidth(String str);

    public native int substringWidth(String str, int offset, int len);

    private native void init(int face, int style, int size);
}
