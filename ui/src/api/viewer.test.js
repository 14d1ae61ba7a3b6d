import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  exportErrorCode,
  exportFormatForPath,
  exportIco,
  exportImage,
  exportPdf,
  openImageViewer,
  viewerDisplaySrc,
  viewerGetSession,
  viewerListFolderImages,
} from './viewer.js'

afterEach(() => {
  delete window.__TOVANEL_INTERNALS__
})

describe('viewer and export client functions', () => {
  const config = { rotateDegrees: 90, resize: null, format: 'png', quality: 100 }
  it.each([
    ['viewerGetSession', () => viewerGetSession(), 'viewer_get_session', {}],
    ['viewerListFolderImages', () => viewerListFolderImages('/a/b.jpg'), 'viewer_list_folder_images', { path: '/a/b.jpg' }],
    ['viewerDisplaySrc', () => viewerDisplaySrc('/a/b.heic'), 'viewer_display_src', { path: '/a/b.heic' }],
    ['exportImage', () => exportImage('/a.jpg', config, 'Save'), 'export_image', { inputPath: '/a.jpg', config, dialogTitle: 'Save' }],
    ['exportIco', () => exportIco('/a.jpg', undefined, 'Icon'), 'export_ico', { inputPath: '/a.jpg', sizes: null, dialogTitle: 'Icon' }],
    ['exportIco sizes', () => exportIco('/a.jpg', [16, 32], 'Icon'), 'export_ico', { inputPath: '/a.jpg', sizes: [16, 32], dialogTitle: 'Icon' }],
    ['exportPdf', () => exportPdf(['/a.jpg'], 'PDF'), 'export_pdf', { inputPaths: ['/a.jpg'], dialogTitle: 'PDF' }],
    ['openImageViewer', () => openImageViewer('/a.jpg', ['/a.jpg', '/b.jpg']), 'open_image_viewer', { path: '/a.jpg', playlist: ['/a.jpg', '/b.jpg'] }],
  ])('%s', async (_, call, command, args) => {
    window.__TOVANEL_INTERNALS__ = { invoke: vi.fn(() => Promise.resolve('r')) }
    await expect(call()).resolves.toBe('r')
    expect(window.__TOVANEL_INTERNALS__.invoke).toHaveBeenCalledWith(command, args)
    expect(JSON.stringify(window.__TOVANEL_INTERNALS__.invoke.mock.calls[0][1])).toBe(JSON.stringify(args))
  })

  it('rejections pass through unchanged', async () => {
    window.__TOVANEL_INTERNALS__ = { invoke: () => Promise.reject('{"code":"VIEWER_EXPORT_CANCELLED"}') }
    await expect(exportPdf([], 't')).rejects.toBe('{"code":"VIEWER_EXPORT_CANCELLED"}')
  })

  it.each([
    ['/a/b.png', 'png'],
    ['/a/b.WEBP', 'webp'],
    ['/a/b.tif', 'tiff'],
    ['/a/b.TIFF', 'tiff'],
    ['/a/b.jpeg', 'jpeg'],
    ['/a/b.heic', 'jpeg'],
    ['/a/noext', 'jpeg'],
    ['/a.png/noext', 'jpeg'],
    ['', 'jpeg'],
  ])('exportFormatForPath(%s) = %s', (path, format) => {
    expect(exportFormatForPath(path)).toBe(format)
  })

  it.each([
    ['{"code":"VIEWER_FILE_NOT_FOUND","params":{"path":"/x"}}', 'VIEWER_FILE_NOT_FOUND'],
    ['{"code":7}', '{"code":7}'],
    ['null', 'null'],
    ['disk full', 'disk full'],
    [new Error('x'), 'VIEWER_EXPORT_FAILED'],
    [undefined, 'VIEWER_EXPORT_FAILED'],
  ])('exportErrorCode(%s) = %s', (error, code) => {
    expect(exportErrorCode(error)).toBe(code)
  })
})
