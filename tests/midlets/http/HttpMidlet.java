import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import javax.microedition.io.Connector;
import javax.microedition.io.HttpConnection;
import javax.microedition.midlet.MIDlet;

/**
 * Fetches pages from the server named by "Http-Base" and prints what it sees: status, type,
 * length and the body in hex; a POST's echo; a 404; a chunked reply; a slow one; a closed port. With
 * "Http-Case: twice" it only opens the same page twice, for the network permission's runs.
 */
public class HttpMidlet extends MIDlet {
    private static String hex(byte[] b, int n) {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < n; i++) {
            s.append("0123456789abcdef".charAt((b[i] >> 4) & 15)).append("0123456789abcdef".charAt(b[i] & 15));
        }
        return s.toString();
    }

    private static void fetch(String what, String url, String post) {
        HttpConnection c = null;
        try {
            c = (HttpConnection) Connector.open(url);
            if (post != null) {
                c.setRequestMethod(HttpConnection.POST);
                c.setRequestProperty("Content-Type", "text/plain");
                OutputStream out = c.openOutputStream();
                byte[] b = post.getBytes();
                out.write(b, 0, b.length);
                out.close();
            }
            int code = c.getResponseCode();
            System.out.println(what + " status " + code + " " + c.getResponseMessage());
            System.out.println(what + " type " + c.getType());
            System.out.println(what + " length " + c.getLength());
            InputStream in = c.openInputStream();
            byte[] buf = new byte[70000];
            int n = 0;
            int got;
            while (n < buf.length && (got = in.read(buf, n, Math.min(333, buf.length - n))) > 0) {
                n += got;
            }
            System.out.println(what + " body " + hex(buf, n));
            in.close();
        } catch (IOException e) {
            System.out.println(what + " exception " + e.getMessage());
        } finally {
            try {
                if (c != null) {
                    c.close();
                }
            } catch (IOException e) {
                System.out.println(what + " close failed");
            }
        }
    }

    /** Two opens in a row, for the network permission: each prints its status or exception. */
    private void twice(String base) {
        String[] what = {"first", "second"};
        for (int i = 0; i < what.length; i++) {
            HttpConnection c = null;
            try {
                c = (HttpConnection) Connector.open(base + "/file.bin");
                System.out.println(what[i] + " status " + c.getResponseCode() + " length " + c.getLength());
            } catch (IOException e) {
                System.out.println(what[i] + " exception " + e.getMessage());
            } finally {
                try {
                    if (c != null) {
                        c.close();
                    }
                } catch (IOException e) {
                    System.out.println(what[i] + " close failed");
                }
            }
        }
        System.out.println("done");
        notifyDestroyed();
    }

    protected void startApp() {
        String base = getAppProperty("Http-Base");
        if ("twice".equals(getAppProperty("Http-Case"))) {
            twice(base);
            return;
        }
        System.out.println("agent " + System.getProperty("microedition.platform"));
        fetch("get", base + "/file.bin", null);
        fetch("post", base + "/echo", "ping from the phone");
        fetch("missing", base + "/missing", null);
        fetch("chunked", base + "/chunked", null);
        fetch("slow", base + "/slow", null);
        fetch("closed", getAppProperty("Http-Closed") + "/", null);
        try {
            ((HttpConnection) Connector.open(base + "/x")).setRequestProperty("X-A", "b\r\nX-Injected: 1");
            System.out.println("injection accepted");
        } catch (IllegalArgumentException e) {
            System.out.println("injection refused");
        } catch (IOException e) {
            System.out.println("injection exception " + e.getMessage());
        }
        System.out.println("done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
