package javax.microedition.lcdui;

import com.orvel.mid.ui.DirectGraphics;
import com.orvel.mid.ui.DirectUtils;

/** What the drawing and font natives throw for bad ranges, nulls and anchors, one line each. */
public class GfxErrors {
    private static final Graphics g = new Graphics(96, 65, null);
    private static final char[] CHARS = {'a', 'b', 'c'};
    private static final int[] XS = {0, 10, 5};
    private static final int[] YS = {0, 0, 10};

    interface Case {
        void run();
    }

    static void check(String name, Case c) {
        String result = "ok";
        try {
            c.run();
        } catch (Throwable t) {
            result = t.getClass().getName();
        }
        System.out.println(name + ": " + result);
    }

    public static void main(String[] args) {
        final Font font = Font.getFont(Font.FACE_SYSTEM, Font.STYLE_PLAIN, Font.SIZE_SMALL);
        final DirectGraphics dg = DirectUtils.getDirectGraphics(g);
        check("drawSubstring whole", new Case() { public void run() { g.drawSubstring("abc", 0, 3, 0, 0, 20); } });
        check("drawSubstring offset -1", new Case() { public void run() { g.drawSubstring("abc", -1, 1, 0, 0, 20); } });
        check("drawSubstring offset at the end", new Case() { public void run() { g.drawSubstring("abc", 3, 0, 0, 0, 20); } });
        check("drawSubstring past the end", new Case() { public void run() { g.drawSubstring("abc", 1, 3, 0, 0, 20); } });
        check("drawSubstring length -1", new Case() { public void run() { g.drawSubstring("abc", 0, -1, 0, 0, 20); } });
        check("drawSubstring huge length", new Case() { public void run() { g.drawSubstring("abc", 1, Integer.MAX_VALUE, 0, 0, 20); } });
        check("drawSubstring null", new Case() { public void run() { g.drawSubstring(null, 0, 0, 0, 0, 20); } });
        check("drawChars whole", new Case() { public void run() { g.drawChars(CHARS, 0, 3, 0, 0, 20); } });
        check("drawChars offset -1", new Case() { public void run() { g.drawChars(CHARS, -1, 1, 0, 0, 20); } });
        check("drawChars past the end", new Case() { public void run() { g.drawChars(CHARS, 0, 4, 0, 0, 20); } });
        check("drawChars null", new Case() { public void run() { g.drawChars(null, 0, 0, 0, 0, 20); } });
        check("drawString anchor 0", new Case() { public void run() { g.drawString("a", 0, 0, 0); } });
        check("drawString VCENTER", new Case() { public void run() { g.drawString("a", 0, 0, Graphics.VCENTER | Graphics.LEFT); } });
        check("drawString two horizontals", new Case() { public void run() { g.drawString("a", 0, 0, Graphics.TOP | Graphics.LEFT | Graphics.RIGHT); } });
        check("drawString null", new Case() { public void run() { g.drawString(null, 0, 0, 20); } });
        check("charsWidth empty", new Case() { public void run() { if (font.charsWidth(CHARS, 3, 0) != 0) throw new RuntimeException(); } });
        check("charsWidth past the end", new Case() { public void run() { font.charsWidth(CHARS, 1, 3); } });
        check("charsWidth huge length", new Case() { public void run() { font.charsWidth(CHARS, 1, Integer.MAX_VALUE); } });
        check("charsWidth null", new Case() { public void run() { font.charsWidth(null, 0, 0); } });
        check("substringWidth past the end", new Case() { public void run() { font.substringWidth("abc", 2, 2); } });
        check("substringWidth offset -1", new Case() { public void run() { font.substringWidth("abc", -1, 1); } });
        check("substringWidth null", new Case() { public void run() { font.substringWidth(null, 0, 0); } });
        check("fillPolygon whole", new Case() { public void run() { dg.fillPolygon(XS, 0, YS, 0, 3, 0xFF000000); } });
        check("fillPolygon huge count", new Case() { public void run() { dg.fillPolygon(XS, 1, YS, 1, Integer.MAX_VALUE, 0); } });
        check("fillPolygon past the y array", new Case() { public void run() { dg.fillPolygon(XS, 0, YS, 1, 3, 0); } });
        check("fillPolygon negative count", new Case() { public void run() { dg.fillPolygon(XS, 0, YS, 0, -1, 0); } });
        check("fillPolygon null", new Case() { public void run() { dg.fillPolygon(null, 0, YS, 0, 3, 0); } });
        check("drawPolygon huge offset", new Case() { public void run() { dg.drawPolygon(XS, Integer.MAX_VALUE, YS, 0, 3, 0); } });
    }
}
