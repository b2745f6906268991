import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.Reader;
import java.io.Writer;

// PrintStream's text forms and error flag; the default methods of the abstract stream classes.
public class PrintAndBaseStreams {
    // Gives 0, 1, 2, ... up to a limit, through read() only.
    static class Counting extends InputStream {
        private int next;
        private final int end;

        Counting(int end) {
            this.end = end;
        }

        public int read() {
            return next < end ? next++ : -1;
        }
    }

    static class Failing extends OutputStream {
        public void write(int b) throws IOException {
            throw new IOException("full");
        }
    }

    // Collects what the default write methods pass down.
    static class Collecting extends Writer {
        StringBuffer text = new StringBuffer();

        public void write(char[] cbuf, int off, int len) {
            text.append('[').append(cbuf, off, len).append(']');
        }

        public void flush() {
        }

        public void close() {
        }
    }

    static class Letters extends Reader {
        private int next;

        public int read(char[] cbuf, int off, int len) {
            if (next >= 10) {
                return -1;
            }
            // Hands out at most three characters a call, as a slow source would.
            int n = Math.min(len, Math.min(3, 10 - next));
            for (int i = 0; i < n; i++) {
                cbuf[off + i] = (char) ('a' + next++);
            }
            return n;
        }

        public void close() {
        }
    }

    public static void main(String[] args) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        PrintStream p = new PrintStream(bytes);
        p.print(true);
        p.print('c');
        p.print(-42);
        p.print(Long.MIN_VALUE);
        p.print(new char[] { 'x', 'y' });
        p.print((String) null);
        p.print((Object) null);
        p.print(new Integer(7));
        p.println();
        p.println(false);
        p.println('z');
        p.println(Integer.MAX_VALUE);
        p.println(123456789012L);
        p.println(new char[] { 'o', 'k' });
        p.println("line");
        p.println((Object) "object");
        p.write('!');
        p.write(new byte[] { 'a', 'b', 'c', 'd' }, 1, 2);
        p.flush();
        System.out.println("printed [" + bytes.toString() + "] error " + p.checkError());
        p.close();
        p.print("after close");
        System.out.println("after close error " + p.checkError() + " size " + bytes.size());
        PrintStream bad = new PrintStream(new Failing());
        System.out.println("fresh " + bad.checkError());
        bad.print("x");
        System.out.println("failing stream error " + bad.checkError());

        InputStream in = new Counting(10);
        byte[] buf = new byte[6];
        System.out.println("read " + in.read(buf, 1, 4) + " " + buf[1] + buf[2] + buf[3] + buf[4] + " skip " + in.skip(3)
            + " read " + in.read(buf) + " " + buf[0] + buf[1] + " then " + in.read(buf) + " " + in.read(buf, 0, 0)
            + " available " + in.available() + " mark " + in.markSupported());
        try {
            in.reset();
            System.out.println("reset accepted");
        } catch (IOException e) {
            System.out.println("reset IOException");
        }
        try {
            in.read(buf, 4, 3);
            System.out.println("bad range accepted");
        } catch (IndexOutOfBoundsException e) {
            System.out.println("bad range IndexOutOfBoundsException");
        }

        final ByteArrayOutputStream sink = new ByteArrayOutputStream();
        OutputStream out = new OutputStream() {
            public void write(int b) {
                sink.write(b + 1);
            }
        };
        out.write(new byte[] { 1, 2, 3 });
        out.write(new byte[] { 10, 20, 30, 40 }, 1, 2);
        out.flush();
        out.close();
        byte[] got = sink.toByteArray();
        StringBuffer gs = new StringBuffer();
        for (int i = 0; i < got.length; i++) {
            gs.append(got[i]).append(' ');
        }
        System.out.println("out " + gs);

        Collecting w = new Collecting();
        w.write('q');
        w.write("hello");
        w.write("substring", 3, 3);
        w.write(new char[] { '1', '2' });
        System.out.println("writer " + w.text);

        Letters r = new Letters();
        char[] cb = new char[5];
        System.out.println("reader " + (char) r.read() + " " + r.read(cb) + " " + new String(cb, 0, 3) + " skip "
            + r.skip(4) + " " + (char) r.read() + " " + r.read() + " ready " + r.ready() + " mark " + r.markSupported());
        try {
            r.mark(1);
            System.out.println("mark accepted");
        } catch (IOException e) {
            System.out.println("mark IOException");
        }
    }
}
