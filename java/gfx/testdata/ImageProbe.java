import java.io.IOException;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

import com.orvel.mid.ui.DirectGraphics;
import com.orvel.mid.ui.DirectUtils;

/** Prints what the image natives answer: "decode N" over the resources m0.png .. m(N-1).png,
 * "big" for the heap around a refused size, "draw" for drawing and the exceptions. */
public class ImageProbe {
    public static void main(String[] args) {
        if (args[0].equals("decode")) {
            int n = Integer.parseInt(args[1]);
            for (int i = 0; i < n; i++) {
                System.out.println(decode("/m" + i + ".png"));
            }
        } else if (args[0].equals("big")) {
            big();
        } else {
            draw();
        }
    }

    static String decode(String name) {
        try {
            Image img = Image.createImage(name);
            return "ok " + img.getWidth() + " " + img.getHeight();
        } catch (IOException e) {
            return "refused";
        } catch (Throwable t) {
            return "ERROR " + t.getClass().getName() + " " + t.getMessage();
        }
    }

    static byte[] bytes(String name) {
        try {
            java.io.InputStream in = ImageProbe.class.getResourceAsStream(name);
            byte[] buf = new byte[4096];
            int n = 0;
            for (int b = in.read(); b >= 0; b = in.read()) {
                buf[n++] = (byte) b;
            }
            byte[] out = new byte[n];
            System.arraycopy(buf, 0, out, 0, n);
            return out;
        } catch (IOException e) {
            return null;
        }
    }

    static void big() {
        byte[] png = bytes("/big.png");
        Runtime rt = Runtime.getRuntime();
        // A first attempt loads the classes and interns the texts the attempt uses.
        boolean sized = refusedBySize(png);
        rt.gc();
        long before = rt.freeMemory();
        sized &= refusedBySize(png);
        rt.gc();
        long after = rt.freeMemory();
        System.out.println("refused by size " + sized + ", free bytes unchanged " + (before == after));
    }

    // In a frame of its own, so that nothing of the attempt outlives it.
    static boolean refusedBySize(byte[] png) {
        try {
            Image.createImage(png, 0, png.length);
            return false;
        } catch (IllegalArgumentException e) {
            return "Illegal image size".equals(e.getMessage());
        }
    }

    static String rows(DirectGraphics dg, int w, int h) {
        byte[] px = new byte[(w * h + 7) / 8];
        byte[] mask = new byte[px.length];
        dg.getPixels(px, mask, 0, w, 0, 0, w, h, DirectGraphics.TYPE_BYTE_1_GRAY);
        StringBuffer sb = new StringBuffer();
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int i = y * w + x;
                boolean black = (px[i / 8] & (0x80 >> (i % 8))) != 0;
                boolean opaque = (mask[i / 8] & (0x80 >> (i % 8))) != 0;
                sb.append(!opaque ? 'o' : black ? '#' : '.');
            }
            sb.append('\n');
        }
        return sb.toString();
    }

    static void expect(String what, Runnable r) {
        try {
            r.run();
            System.out.println(what + ": nothing");
        } catch (Throwable t) {
            System.out.println(what + ": " + t.getClass().getName() + " " + t.getMessage());
        }
    }

    static void draw() {
        // A 4 x 3 picture painted off screen, copied immutable, drawn translated and anchored
        // bottom right into a second mutable image, turned by 90 through DirectGraphics.
        Image src = Image.createImage(4, 3);
        Graphics g = src.getGraphics();
        g.fillRect(0, 0, 2, 3);
        g.drawLine(3, 0, 3, 0);
        final Image frozen = Image.createImage(src);
        System.out.println("mutable " + src.isMutable() + ", copy " + frozen.isMutable() + " "
                           + frozen.getWidth() + "x" + frozen.getHeight());
        Image dst = Image.createImage(10, 6);
        final Graphics d = dst.getGraphics();
        d.translate(1, 1);
        d.drawImage(frozen, 8, 4, Graphics.RIGHT | Graphics.BOTTOM);
        DirectGraphics dg = DirectUtils.getDirectGraphics(d);
        dg.drawImage(frozen, 0, 0, Graphics.TOP | Graphics.LEFT, DirectGraphics.ROTATE_90);
        d.translate(-1, -1);
        System.out.print(rows(DirectUtils.getDirectGraphics(d), 10, 6));
        Image clear = DirectUtils.createImage(3, 1, 0x00000000);
        System.out.print(rows(DirectUtils.getDirectGraphics(clear.getGraphics()), 3, 1));
        d.drawImage(clear, 0, 0, 0);
        System.out.print(rows(DirectUtils.getDirectGraphics(d), 3, 1));
        expect("getGraphics of an immutable image", new Runnable() {
            public void run() { frozen.getGraphics(); }
        });
        expect("255 wide", new Runnable() {
            public void run() { Image.createImage(255, 1); }
        });
        expect("254 wide", new Runnable() {
            public void run() { Image.createImage(254, 1); }
        });
        expect("drawImage null", new Runnable() {
            public void run() { d.drawImage(null, 0, 0, 0); }
        });
        expect("drawImage at the baseline", new Runnable() {
            public void run() { d.drawImage(frozen, 0, 0, Graphics.BASELINE | Graphics.LEFT); }
        });
        final DirectGraphics ddg = DirectUtils.getDirectGraphics(d);
        expect("blitImage anchor 0", new Runnable() {
            public void run() { ddg.drawImage(frozen, 0, 0, 0, 0); }
        });
        expect("getPixels into too short an array", new Runnable() {
            public void run() { ddg.getPixels(new byte[7], null, 0, 8, 0, 0, 8, 8, DirectGraphics.TYPE_BYTE_1_GRAY); }
        });
        expect("drawPixels with a huge offset", new Runnable() {
            public void run() { ddg.drawPixels(new byte[8], null, 0x7FFFFFF0, 8, 0, 0, 8, 8, 0, DirectGraphics.TYPE_BYTE_1_GRAY); }
        });
        expect("drawPixels null", new Runnable() {
            public void run() { ddg.drawPixels(null, null, 0, 8, 0, 0, 8, 8, 0, DirectGraphics.TYPE_BYTE_1_GRAY); }
        });
        expect("decode past the array", new Runnable() {
            public void run() { Image.createImage(new byte[10], 4, 7); }
        });
        expect("decode garbage", new Runnable() {
            public void run() { Image.createImage(new byte[10], 0, 10); }
        });
        expect("a missing resource", new Runnable() {
            public void run() {
                try {
                    Image.createImage("/none.png");
                } catch (IOException e) {
                    throw new RuntimeException("IOException");
                }
            }
        });
    }
}
