#pragma once
// The process-wide table of OpenGL and GLX entry points. Nothing links
// libGL: every entry is fetched by name at each OpenGL start-up, through
// SDL_GL_GetProcAddress in the game or through an injected loader in tests.
// All code of the OpenGL device calls OpenGL only as `gl.glName(...)`.
//
// Required entries must all be supplied (load_entry_points throws at the
// first missing one). Optional entries may be null; a null entry is never
// called: the capability record decides which features, and so which
// optional entries, are used.
//
// Main thread only; the table is not guarded and is rewritten by every
// start-up.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <functional>

// GLX handles, spelled as Xlib and GLX spell them so that a source that also
// includes <GL/glx.h> sees the same types; this header itself stays free of
// Xlib's macros.
struct _XDisplay;
struct __GLXcontextRec;
struct __GLXFBConfigRec;

namespace vlx {

using OGLXDisplay = ::_XDisplay;
using OGLXDrawable = unsigned long;        // GLXDrawable, GLXPbuffer (an XID)
using OGLXContext = ::__GLXcontextRec*;
using OGLXFBConfig = ::__GLXFBConfigRec*;

// The entry lists, in fetch order. X(name) for entries typed by <GL/gl.h>'s
// own prototype; X(name, PFN type) for extension entries.
#define VLX_OGL_REQUIRED_GL(X)                                                         \
    /* textures */                                                                     \
    X(glBindTexture) X(glTexParameterf) X(glTexParameteri) X(glTexEnvf) X(glTexEnvfv)  \
    X(glTexEnvi) X(glScalef) X(glTexImage2D) X(glTexSubImage2D) X(glCopyTexSubImage2D) \
    X(glGenTextures) X(glDeleteTextures) X(glTexGeni) X(glPixelStorei)                 \
    /* immediate mode and state */                                                     \
    X(glBegin) X(glEnd) X(glEnable) X(glDisable) X(glFinish) X(glClear) X(glVertex2f)  \
    X(glVertex2i) X(glVertex3f) X(glVertex3fv) X(glTexCoord2f) X(glTexCoord3f)         \
    X(glTexCoord4f) X(glColor4f) X(glColor4fv) X(glColor4ubv) X(glColor3ubv)           \
    X(glColor3f) X(glNormal3f) X(glClearColor)                                         \
    /* lighting and materials */                                                       \
    X(glLightf) X(glLightfv) X(glLightModeli) X(glLightModelfv) X(glMaterialfv)        \
    X(glColorMaterial)                                                                 \
    /* fragment and buffer state */                                                    \
    X(glAlphaFunc) X(glBlendFunc) X(glShadeModel) X(glPolygonMode) X(glDepthMask)      \
    X(glDepthRange) X(glDepthFunc) X(glDrawBuffer) X(glReadBuffer) X(glReadPixels)     \
    X(glHint) X(glCullFace) X(glFrontFace)                                             \
    /* matrices and viewport */                                                        \
    X(glRotatef) X(glTranslatef) X(glOrtho) X(glFrustum) X(glViewport) X(glPushMatrix) \
    X(glPopMatrix) X(glLoadIdentity) X(glMatrixMode) X(glLoadMatrixf) X(glMultMatrixf) \
    /* display lists */                                                                \
    X(glGenLists) X(glDeleteLists) X(glNewList) X(glEndList) X(glCallList)             \
    X(glCallLists)                                                                     \
    /* queries and fog */                                                              \
    X(glGetString) X(glGetIntegerv) X(glGetFloatv) X(glGetError) X(glFogf) X(glFogfv)  \
    /* vertex arrays */                                                                \
    X(glPushClientAttrib) X(glPopClientAttrib) X(glEnableClientState)                  \
    X(glDisableClientState) X(glVertexPointer) X(glNormalPointer) X(glColorPointer)    \
    X(glIndexPointer) X(glTexCoordPointer) X(glEdgeFlagPointer) X(glGetPointerv)       \
    X(glArrayElement) X(glDrawArrays) X(glDrawElements) X(glInterleavedArrays)         \
    X(glDrawRangeElements)

#define VLX_OGL_REQUIRED_GLX(X)                                                        \
    X(glXDestroyContext) X(glXGetCurrentContext) X(glXGetCurrentDrawable)              \
    X(glXQueryExtension) X(glXQueryVersion) X(glXIsDirect)

#define VLX_OGL_OPTIONAL_GL(X)                                                         \
    /* GL_ARB_multitexture */                                                          \
    X(glActiveTextureARB, PFNGLACTIVETEXTUREARBPROC)                                   \
    X(glClientActiveTextureARB, PFNGLCLIENTACTIVETEXTUREARBPROC)                       \
    X(glMultiTexCoord1dARB, PFNGLMULTITEXCOORD1DARBPROC)                               \
    X(glMultiTexCoord1dvARB, PFNGLMULTITEXCOORD1DVARBPROC)                             \
    X(glMultiTexCoord1fARB, PFNGLMULTITEXCOORD1FARBPROC)                               \
    X(glMultiTexCoord1fvARB, PFNGLMULTITEXCOORD1FVARBPROC)                             \
    X(glMultiTexCoord1iARB, PFNGLMULTITEXCOORD1IARBPROC)                               \
    X(glMultiTexCoord1ivARB, PFNGLMULTITEXCOORD1IVARBPROC)                             \
    X(glMultiTexCoord1sARB, PFNGLMULTITEXCOORD1SARBPROC)                               \
    X(glMultiTexCoord1svARB, PFNGLMULTITEXCOORD1SVARBPROC)                             \
    X(glMultiTexCoord2dARB, PFNGLMULTITEXCOORD2DARBPROC)                               \
    X(glMultiTexCoord2dvARB, PFNGLMULTITEXCOORD2DVARBPROC)                             \
    X(glMultiTexCoord2fARB, PFNGLMULTITEXCOORD2FARBPROC)                               \
    X(glMultiTexCoord2fvARB, PFNGLMULTITEXCOORD2FVARBPROC)                             \
    X(glMultiTexCoord2iARB, PFNGLMULTITEXCOORD2IARBPROC)                               \
    X(glMultiTexCoord2ivARB, PFNGLMULTITEXCOORD2IVARBPROC)                             \
    X(glMultiTexCoord2sARB, PFNGLMULTITEXCOORD2SARBPROC)                               \
    X(glMultiTexCoord2svARB, PFNGLMULTITEXCOORD2SVARBPROC)                             \
    X(glMultiTexCoord3dARB, PFNGLMULTITEXCOORD3DARBPROC)                               \
    X(glMultiTexCoord3dvARB, PFNGLMULTITEXCOORD3DVARBPROC)                             \
    X(glMultiTexCoord3fARB, PFNGLMULTITEXCOORD3FARBPROC)                               \
    X(glMultiTexCoord3fvARB, PFNGLMULTITEXCOORD3FVARBPROC)                             \
    X(glMultiTexCoord3iARB, PFNGLMULTITEXCOORD3IARBPROC)                               \
    X(glMultiTexCoord3ivARB, PFNGLMULTITEXCOORD3IVARBPROC)                             \
    X(glMultiTexCoord3sARB, PFNGLMULTITEXCOORD3SARBPROC)                               \
    X(glMultiTexCoord3svARB, PFNGLMULTITEXCOORD3SVARBPROC)                             \
    X(glMultiTexCoord4dARB, PFNGLMULTITEXCOORD4DARBPROC)                               \
    X(glMultiTexCoord4dvARB, PFNGLMULTITEXCOORD4DVARBPROC)                             \
    X(glMultiTexCoord4fARB, PFNGLMULTITEXCOORD4FARBPROC)                               \
    X(glMultiTexCoord4fvARB, PFNGLMULTITEXCOORD4FVARBPROC)                             \
    X(glMultiTexCoord4iARB, PFNGLMULTITEXCOORD4IARBPROC)                               \
    X(glMultiTexCoord4ivARB, PFNGLMULTITEXCOORD4IVARBPROC)                             \
    X(glMultiTexCoord4sARB, PFNGLMULTITEXCOORD4SARBPROC)                               \
    X(glMultiTexCoord4svARB, PFNGLMULTITEXCOORD4SVARBPROC)                             \
    /* GL_ARB_texture_compression */                                                   \
    X(glCompressedTexImage2DARB, PFNGLCOMPRESSEDTEXIMAGE2DARBPROC)                     \
    /* GL_ARB_vertex_buffer_object */                                                  \
    X(glBindBufferARB, PFNGLBINDBUFFERARBPROC)                                         \
    X(glDeleteBuffersARB, PFNGLDELETEBUFFERSARBPROC)                                   \
    X(glGenBuffersARB, PFNGLGENBUFFERSARBPROC)                                         \
    X(glIsBufferARB, PFNGLISBUFFERARBPROC)                                             \
    X(glBufferDataARB, PFNGLBUFFERDATAARBPROC)                                         \
    X(glBufferSubDataARB, PFNGLBUFFERSUBDATAARBPROC)                                   \
    X(glGetBufferSubDataARB, PFNGLGETBUFFERSUBDATAARBPROC)                             \
    X(glMapBufferARB, PFNGLMAPBUFFERARBPROC)                                           \
    X(glUnmapBufferARB, PFNGLUNMAPBUFFERARBPROC)                                       \
    X(glGetBufferParameterivARB, PFNGLGETBUFFERPARAMETERIVARBPROC)                     \
    X(glGetBufferPointervARB, PFNGLGETBUFFERPOINTERVARBPROC)                           \
    /* GL_ARB_vertex_program */                                                        \
    X(glVertexAttribPointerARB, PFNGLVERTEXATTRIBPOINTERARBPROC)                       \
    X(glEnableVertexAttribArrayARB, PFNGLENABLEVERTEXATTRIBARRAYARBPROC)               \
    X(glDisableVertexAttribArrayARB, PFNGLDISABLEVERTEXATTRIBARRAYARBPROC)             \
    X(glProgramStringARB, PFNGLPROGRAMSTRINGARBPROC)                                   \
    X(glBindProgramARB, PFNGLBINDPROGRAMARBPROC)                                       \
    X(glDeleteProgramsARB, PFNGLDELETEPROGRAMSARBPROC)                                 \
    X(glGenProgramsARB, PFNGLGENPROGRAMSARBPROC)                                       \
    X(glProgramLocalParameter4fARB, PFNGLPROGRAMLOCALPARAMETER4FARBPROC)               \
    X(glProgramLocalParameter4fvARB, PFNGLPROGRAMLOCALPARAMETER4FVARBPROC)             \
    X(glGetProgramivARB, PFNGLGETPROGRAMIVARBPROC)                                     \
    /* GL_ATI_envmap_bumpmap */                                                        \
    X(glTexBumpParameterfvATI, PFNGLTEXBUMPPARAMETERFVATIPROC)                         \
    /* GL_NV_register_combiners */                                                     \
    X(glCombinerParameterfvNV, PFNGLCOMBINERPARAMETERFVNVPROC)                         \
    X(glCombinerParameterivNV, PFNGLCOMBINERPARAMETERIVNVPROC)                         \
    X(glCombinerParameterfNV, PFNGLCOMBINERPARAMETERFNVPROC)                           \
    X(glCombinerParameteriNV, PFNGLCOMBINERPARAMETERINVPROC)                           \
    X(glCombinerInputNV, PFNGLCOMBINERINPUTNVPROC)                                     \
    X(glCombinerOutputNV, PFNGLCOMBINEROUTPUTNVPROC)                                   \
    X(glFinalCombinerInputNV, PFNGLFINALCOMBINERINPUTNVPROC)

#define VLX_OGL_OPTIONAL_GLX(X)                                                        \
    X(glXChooseFBConfig) X(glXCreatePbuffer) X(glXDestroyPbuffer)                      \
    X(glXCreateNewContext) X(glXMakeContextCurrent) X(glXGetCurrentReadDrawable)

// The table. Members carry the OpenGL names and prototypes.
struct OGLEntryPoints {
#define VLX_OGL_CORE_MEMBER(name) decltype(&::name) name = nullptr;
#define VLX_OGL_EXT_MEMBER(name, type) type name = nullptr;
    VLX_OGL_REQUIRED_GL(VLX_OGL_CORE_MEMBER)
    VLX_OGL_OPTIONAL_GL(VLX_OGL_EXT_MEMBER)
#undef VLX_OGL_CORE_MEMBER
#undef VLX_OGL_EXT_MEMBER

    // GLX 1.0 to 1.2 (required).
    void (*glXDestroyContext)(OGLXDisplay*, OGLXContext) = nullptr;
    OGLXContext (*glXGetCurrentContext)() = nullptr;
    OGLXDrawable (*glXGetCurrentDrawable)() = nullptr;
    int (*glXQueryExtension)(OGLXDisplay*, int* error_base, int* event_base) = nullptr;
    int (*glXQueryVersion)(OGLXDisplay*, int* major, int* minor) = nullptr;
    int (*glXIsDirect)(OGLXDisplay*, OGLXContext) = nullptr;

    // GLX 1.3 (optional).
    OGLXFBConfig* (*glXChooseFBConfig)(OGLXDisplay*, int screen, const int* attributes,
                                       int* count) = nullptr;
    OGLXDrawable (*glXCreatePbuffer)(OGLXDisplay*, OGLXFBConfig, const int* attributes) = nullptr;
    void (*glXDestroyPbuffer)(OGLXDisplay*, OGLXDrawable) = nullptr;
    OGLXContext (*glXCreateNewContext)(OGLXDisplay*, OGLXFBConfig, int render_type,
                                       OGLXContext share, int direct) = nullptr;
    int (*glXMakeContextCurrent)(OGLXDisplay*, OGLXDrawable draw, OGLXDrawable read,
                                 OGLXContext) = nullptr;
    OGLXDrawable (*glXGetCurrentReadDrawable)() = nullptr;
};

// The one table of the process, shared by every device.
extern OGLEntryPoints gl;

// Answers the address of an entry point by name, or null.
using OGLProcLoader = std::function<void*(const char* name)>;

// The loader that the next start-up uses: SDL_GL_GetProcAddress unless a
// test installed another. An empty loader restores SDL's.
void set_proc_loader(OGLProcLoader loader);
const OGLProcLoader& proc_loader();

// Fetches every entry in list order into `gl` with the installed loader.
// A required entry that comes back null throws std::runtime_error "Could not
// load function <name> from OpenGL library!"; the entries fetched before it
// stay, the later ones keep their old values.
void load_entry_points();

// Entries per list, for tests and the per-frame call count.
constexpr std::size_t kRequiredEntryPoints = 98;
constexpr std::size_t kOptionalEntryPoints = 70;

}  // namespace vlx
