/*
 * A program as a user of the library writes it, built against an installed
 * Rastrel (through pkg-config or find_package(Rastrel)): it includes
 * <Rastrel.h>, saves a picture through the library and measures it again.
 *
 *   consumer FILE.jpg
 */
#include <Rastrel.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    ImageHandle image;
    int32_t size[2] = {0, 0};
    int ok;

    if (argc != 2) {
        fprintf(stderr, "usage: consumer FILE.jpg\n");
        return 2;
    }
    image = Rastrel_CreateImageObject(12, 8, 24);
    ok = image != 0 && Rastrel_SaveImageObject(image, argv[1], 80) == 1 &&
         Rastrel_GetImageSize(argv[1], size) == 1 && size[0] == 12 && size[1] == 8;
    if (image != 0)
        Rastrel_DestroyImageObject(image);
    if (!ok) {
        fprintf(stderr, "consumer: the picture did not go through the library (%dx%d)\n",
                (int)size[0], (int)size[1]);
        return 1;
    }
    return 0;
}
