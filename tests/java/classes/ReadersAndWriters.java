import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Reader;
import java.io.UnsupportedEncodingException;
import java.io.Writer;

// Text through OutputStreamWriter and InputStreamReader, and String's byte conversions,
// in ISO-8859-1 and UTF-8 under their usual names.
public class ReadersAndWriters {
    static String hex(byte[] b) {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < b.length; i++) {
            String h = Integer.toHexString(b[i] & 0xff);
            s.append(h.length() == 1 ? "0" : "").append(h).append(i + 1 < b.length ? " " : "");
        }
        return s.toString();
    }

    static String codes(String s) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < s.length(); i++) {
            b.append(Integer.toHexString(s.charAt(i))).append(i + 1 < s.length() ? "," : "");
        }
        return b.toString();
    }

    static final String[] ENCODINGS = { "ISO-8859-1", "ISO8859_1", "UTF-8", "UTF8" };
    static final String[] TEXTS = { "", "Hello", "caf\u00e9 \u00ff\u0080", "\u20ac\u0800\u07ff\u0100",
        "\ud83d\ude00!", "\u0000\u007f" };

    public static void main(String[] args) throws IOException {
        for (int e = 0; e < ENCODINGS.length; e++) {
            String enc = ENCODINGS[e];
            for (int t = 0; t < TEXTS.length; t++) {
                ByteArrayOutputStream bytes = new ByteArrayOutputStream();
                Writer w = new OutputStreamWriter(bytes, enc);
                String text = TEXTS[t];
                // A string written in pieces: a pair of surrogates may be split between writes.
                for (int i = 0; i < text.length(); i++) {
                    w.write(text.charAt(i));
                }
                w.close();
                byte[] b = bytes.toByteArray();
                byte[] direct = text.getBytes(enc);
                Reader r = new InputStreamReader(new ByteArrayInputStream(b), enc);
                StringBuffer read = new StringBuffer();
                int c;
                while ((c = r.read()) >= 0) {
                    read.append((char) c);
                }
                r.close();
                System.out.println(enc + " " + codes(text) + ": " + hex(b) + " same as getBytes "
                    + hex(direct).equals(hex(b)) + " read " + codes(read.toString()) + " new String "
                    + codes(new String(b, enc)) + " tail " + (b.length > 0 ? codes(new String(b, 1, b.length - 1, enc)) : "-"));
            }
        }
        // Decoding in chunks through read(char[], int, int).
        StringBuffer longText = new StringBuffer();
        for (int i = 0; i < 500; i++) {
            longText.append((char) (0x20 + i * 7 % 0x3000));
        }
        String lt = longText.toString();
        byte[] utf = lt.getBytes("UTF-8");
        Reader r = new InputStreamReader(new ByteArrayInputStream(utf), "UTF-8");
        char[] buf = new char[37];
        StringBuffer got = new StringBuffer();
        int n;
        while ((n = r.read(buf, 0, buf.length)) > 0) {
            got.append(buf, 0, n);
        }
        System.out.println("chunked utf-8 " + utf.length + " bytes, " + got.length() + " chars, equal "
            + got.toString().equals(lt) + ", end " + r.read(buf, 0, 5));
        Reader skipper = new InputStreamReader(new ByteArrayInputStream("abcdefgh".getBytes("ISO-8859-1")), "ISO-8859-1");
        System.out.println("skip " + skipper.skip(3) + " " + (char) skipper.read() + " " + skipper.skip(100) + " "
            + skipper.read());
        char[] into = new char[4];
        Reader arr = new InputStreamReader(new ByteArrayInputStream("xyz".getBytes("UTF-8")), "UTF-8");
        System.out.println("read(char[]) " + arr.read(into) + " " + new String(into, 0, 3) + " " + arr.read(into));

        ByteArrayOutputStream sink = new ByteArrayOutputStream();
        Writer w = new OutputStreamWriter(sink, "UTF-8");
        w.write("string part", 7, 4);
        w.write(new char[] { 'a', '\u00e9', 'b' });
        w.write(new char[] { 'x', 'y', 'z' }, 1, 1);
        w.write(" \u20ac");
        w.flush();
        System.out.println("writer " + hex(sink.toByteArray()));
        w.close();

        String[] bad = { "NO-SUCH-ENCODING", "UTF-99" };
        for (int i = 0; i < bad.length; i++) {
            System.out.println(bad[i] + ": " + unsupported(bad[i], 0) + " " + unsupported(bad[i], 1) + " "
                + unsupported(bad[i], 2) + " " + unsupported(bad[i], 3));
        }
    }

    static String unsupported(String enc, int how) {
        try {
            switch (how) {
                case 0: new InputStreamReader(new ByteArrayInputStream(new byte[0]), enc); break;
                case 1: new OutputStreamWriter(new ByteArrayOutputStream(), enc); break;
                case 2: "x".getBytes(enc); break;
                default: new String(new byte[] { 65 }, enc); break;
            }
            return "accepted";
        } catch (UnsupportedEncodingException e) {
            return "UnsupportedEncodingException";
        }
    }
}
