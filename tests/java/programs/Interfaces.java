// Interfaces, abstract classes, overriding, super calls and dispatch through several levels.
public class Interfaces {
    interface Shape {
        int area();
        String name();
    }

    interface Named {
        String name();
    }

    interface Scalable extends Shape {
        Shape scale(int k);
    }

    static abstract class Base implements Scalable, Named {
        public String name() { return getClass().getName() + ":" + area(); }
        public String toString() { return "Base " + name(); }
        protected int bonus() { return 0; }
    }

    static class Rect extends Base {
        int w, h;
        Rect(int w, int h) { this.w = w; this.h = h; }
        public int area() { return w * h + bonus(); }
        public Shape scale(int k) { return new Rect(w * k, h * k); }
    }

    static class Square extends Rect {
        Square(int s) { super(s, s); }
        public String name() { return "square/" + super.name(); }
        protected int bonus() { return 1; }
        public Shape scale(int k) { return new Square(w * k); }
    }

    static class Circle extends Base {
        int r;
        Circle(int r) { this.r = r; }
        public int area() { return 3 * r * r; }
        public Shape scale(int k) { return new Circle(r * k); }
        public String toString() { return "Circle " + super.toString(); }
    }

    private static int secret() { return 11; }

    private int priv() { return 12; }

    public static void main(String[] args) {
        Shape[] shapes = {new Rect(2, 3), new Square(4), new Circle(2)};
        for (int i = 0; i < shapes.length; i++) {
            Shape s = shapes[i];
            Scalable sc = (Scalable) s;
            Named n = (Named) s;
            System.out.println(s.area() + " " + n.name() + " " + sc.scale(2).area() + " " + s);
            System.out.println((s instanceof Rect) + " " + (s instanceof Square) + " " + (s instanceof Named)
                + " " + (s instanceof Circle));
        }
        Object o = new Square(1);
        try {
            Circle c = (Circle) o;
            System.out.println(c);
        } catch (ClassCastException e) {
            System.out.println("ClassCastException");
        }
        Runnable r = new Runnable() {
            public void run() { System.out.println("anonymous run " + secret()); }
        };
        r.run();
        System.out.println(new Interfaces().priv());
        int total = 0;
        for (int k = 0; k < 10000; k++) total += shapes[k % 3].area();
        System.out.println(total);
        Class cl = o.getClass();
        System.out.println(cl.getName() + " " + cl.isInterface() + " " + Shape.class.isInterface()
            + " " + Shape.class.isInstance(o) + " " + Rect.class.isAssignableFrom(cl) + " " + new int[0].getClass().getName());
        try {
            Class k = Class.forName("Interfaces$Circle");
            System.out.println(k.getName());
            Object x = Class.forName("Interfaces$Made").newInstance();
            System.out.println(x);
        } catch (Exception e) {
            System.out.println("reflection failed " + e);
        }
        try {
            Class.forName("NoSuchClass");
        } catch (ClassNotFoundException e) {
            System.out.println("ClassNotFoundException");
        }
    }

    public static class Made {
        static { System.out.println("Made initialised"); }
        public Made() { System.out.println("Made constructed"); }
        public String toString() { return "a Made"; }
    }
}
