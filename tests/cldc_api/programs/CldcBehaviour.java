import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;

import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.Connector;

// What the handset's library does where the JDK differs: system properties, the Latin-1 case
// rules, the JDK 1.3 number syntax, the single debug stream, resources and the connector.
public class CldcBehaviour {
    public static void main(String[] args) throws IOException {
        String[] keys = { "microedition.profiles", "microedition.configuration", "microedition.encoding",
            "microedition.locale", "microedition.i18npath", "microedition.timezone", "microedition.implpath",
            "java.lang.Character.caseConverter", "no.such.property", "java.version" };
        for (int i = 0; i < keys.length; i++) {
            System.out.println(keys[i] + "=" + System.getProperty(keys[i]));
        }
        System.out.println("platform set " + (System.getProperty("microedition.platform") != null));
        try {
            System.getProperty(null);
            System.out.println("null key accepted");
        } catch (NullPointerException e) {
            System.out.println("null key NullPointerException");
        }
        try {
            System.getProperty("");
            System.out.println("empty key accepted");
        } catch (IllegalArgumentException e) {
            System.out.println("empty key IllegalArgumentException");
        }

        // Sharp s, y diaeresis and micro sign have no capital inside Latin-1; Greek has no case here.
        String odd = "\u00df\u00ff\u00b5\u03b1\u0391";
        System.out.println(codes(odd.toUpperCase()) + " " + codes(odd.toLowerCase()) + " "
            + Character.isLowerCase('\u00b5') + Character.isLowerCase('\u03b1') + Character.isUpperCase('\u0391')
            + Character.isDigit('\u0661') + " " + Character.digit('\u0661', 10));
        String[] signed = { "+5", "-5", "+-5" };
        for (int i = 0; i < signed.length; i++) {
            try {
                System.out.println(signed[i] + " parses as " + Integer.parseInt(signed[i]));
            } catch (NumberFormatException e) {
                System.out.println(signed[i] + " NumberFormatException");
            }
        }
        System.out.println("default encoding bytes " + hex("\u00e9\u20ac".getBytes()) + " text "
            + codes(new String(new byte[] { (byte) 0xc3, (byte) 0xa9 })));

        System.out.println("err and out are one stream " + (System.err == System.out));
        System.err.println("this line went to System.err");

        InputStream missing = CldcBehaviour.class.getResourceAsStream("/no/such/resource.txt");
        System.out.println("missing resource " + (missing == null));
        String[] resources = { "/cldc_resource.txt", "cldc_resource.txt" };
        for (int i = 0; i < resources.length; i++) {
            InputStream in = CldcBehaviour.class.getResourceAsStream(resources[i]);
            StringBuffer text = new StringBuffer();
            int c;
            while ((c = in.read()) >= 0) {
                text.append(c == '\n' ? '|' : (char) c);
            }
            in.close();
            String after;
            try {
                after = String.valueOf(in.read());
            } catch (IOException e) {
                after = "IOException";
            }
            System.out.println(resources[i] + ": " + text + " closed, read gives " + after);
        }
        String[] names = { "nosuchproto://host", "socket2://x" };
        for (int i = 0; i < names.length; i++) {
            try {
                Connector.open(names[i]);
                System.out.println(names[i] + " opened");
            } catch (ConnectionNotFoundException e) {
                System.out.println(names[i] + " ConnectionNotFoundException");
            }
        }
        String[] malformed = { "no-colon", ":empty", "bad scheme://x", "1abc://x", "a..b://x", "a.b://x" };
        for (int i = 0; i < malformed.length; i++) {
            try {
                Connector.open(malformed[i]);
                System.out.println(malformed[i] + " opened");
            } catch (IllegalArgumentException e) {
                System.out.println(malformed[i] + " IllegalArgumentException");
            } catch (ConnectionNotFoundException e) {
                System.out.println(malformed[i] + " ConnectionNotFoundException");
            }
        }
        try {
            Connector.open("nosuchproto://host", 0);
            System.out.println("mode 0 accepted");
        } catch (IllegalArgumentException e) {
            System.out.println("mode 0 IllegalArgumentException");
        }
        System.out.println("modes " + Connector.READ + " " + Connector.WRITE + " " + Connector.READ_WRITE);
        ByteArrayOutputStream unused = new ByteArrayOutputStream();
        System.out.println("done " + unused.size());
    }

    static String codes(String s) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < s.length(); i++) {
            b.append(Integer.toHexString(s.charAt(i))).append(i + 1 < s.length() ? "," : "");
        }
        return b.toString();
    }

    static String hex(byte[] b) {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < b.length; i++) {
            String h = Integer.toHexString(b[i] & 0xff);
            s.append(h.length() == 1 ? "0" : "").append(h).append(i + 1 < b.length ? " " : "");
        }
        return s.toString();
    }
}
