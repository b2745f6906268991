// Interface and virtual calls through a mix of receivers.
public class Calls {
    interface Shape { int area(); }

    static abstract class Base implements Shape {
        int size;
        Base(int s) { size = s; }
        abstract int sides();
        int perimeter() { return sides() * size; }
    }

    static class Square extends Base {
        Square(int s) { super(s); }
        int sides() { return 4; }
        public int area() { return size * size; }
    }

    static class Triangle extends Base {
        Triangle(int s) { super(s); }
        int sides() { return 3; }
        public int area() { return size * size / 2; }
    }

    static class Hexagon extends Base {
        Hexagon(int s) { super(s); }
        int sides() { return 6; }
        public int area() { return size * size * 5 / 2; }
    }

    public static void main(String[] args) {
        Base[] shapes = new Base[30];
        for (int i = 0; i < shapes.length; i++)
            shapes[i] = i % 3 == 0 ? (Base) new Square(i) : i % 3 == 1 ? (Base) new Triangle(i) : new Hexagon(i);
        long sum = 0;
        for (int round = 0; round < 100000; round++) {
            for (int i = 0; i < shapes.length; i++) {
                Shape s = shapes[i];
                sum += s.area() + shapes[i].perimeter();
            }
        }
        System.out.println("sum " + sum);
    }
}
