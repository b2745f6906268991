package javax.microedition.lcdui;

/** The direction of a text as the handset's bidirectional analysis sees it. */
final class StringLayout {
    private StringLayout() {
    }

    static boolean isLeftToRight(String s) {
        return s == null || nativeIsLeftToRightString(s);
    }

    /**
     * The text in lines of at most width pixels: broken at spaces, at each '\n', and inside
     * a word that is wider than a line by itself.
     */
    static String[] wrap(String text, Font font, int width) {
        java.util.Vector lines = new java.util.Vector();
        if (text == null) {
            return new String[0];
        }
        int start = 0;
        int n = text.length();
        while (start <= n) {
            int nl = text.indexOf('\n', start);
            int end = nl < 0 ? n : nl;
            wrapParagraph(text.substring(start, end), font, width, lines);
            if (nl < 0) {
                break;
            }
            start = nl + 1;
        }
        String[] out = new String[lines.size()];
        lines.copyInto(out);
        return out;
    }

    private static void wrapParagraph(String p, Font font, int width, java.util.Vector lines) {
        int at = 0;
        int n = p.length();
        if (n == 0) {
            lines.addElement("");
            return;
        }
        while (at < n) {
            // The longest run from at that fits, ended at a space when there is one.
            int end = at;
            int lastSpace = -1;
            while (end < n && font.substringWidth(p, at, end + 1 - at) <= width) {
                if (p.charAt(end) == ' ') {
                    lastSpace = end;
                }
                end++;
            }
            if (end == n) {
                lines.addElement(p.substring(at));
                return;
            }
            if (p.charAt(end) == ' ') {
                lastSpace = end;
            }
            int cut = lastSpace > at ? lastSpace : Math.max(end, at + 1);
            lines.addElement(p.substring(at, cut));
            at = cut;
            while (at < n && p.charAt(at) == ' ') {
                at++;
            }
        }
    }

    /** The text cut to width with "..." when it does not fit. */
    static String fit(String text, Font font, int width) {
        if (text == null || font.stringWidth(text) <= width) {
            return text;
        }
        int dots = font.stringWidth("...");
        int n = text.length();
        while (n > 0 && font.substringWidth(text, 0, n) + dots > width) {
            n--;
        }
        return text.substring(0, n) + "...";
    }

    private static native boolean nativeIsLeftToRightString(String s);
}
