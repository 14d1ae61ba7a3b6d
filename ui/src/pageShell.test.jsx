import { act } from 'react'
import { waitFor } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installRestWhileHidden } from './api/pageVisibility.js'
import { installInputGuards, renderWindowRoot } from './pageShell.jsx'
import { resetPageVisibility, setPageVisibility } from './testing/visibility.js'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

function keydown(init) {
  const event = new KeyboardEvent('keydown', { ...init, cancelable: true, bubbles: true })
  document.body.dispatchEvent(event)
  return event.defaultPrevented
}

describe('installInputGuards', () => {
  installInputGuards(document)

  it('swallows the browser keys and nothing else', () => {
    const swallowed = [
      { key: 'F12' },
      { key: 'F5' },
      { key: 'R', ctrlKey: true, shiftKey: true },
      { key: 'r', ctrlKey: true },
      { key: 'U', metaKey: true },
      { key: 'i', ctrlKey: true, shiftKey: true },
      { key: 'J', metaKey: true, shiftKey: true },
      { key: 'C', ctrlKey: true, shiftKey: true },
    ]
    const passed = [
      { key: 'c', ctrlKey: true },
      { key: 'v', ctrlKey: true },
      { key: 'a', ctrlKey: true },
      { key: 'i', ctrlKey: true },
      { key: 'r' },
      { key: 'Tab' },
      { key: 'Escape' },
    ]
    for (const init of swallowed) expect(keydown(init), JSON.stringify(init)).toBe(true)
    for (const init of passed) expect(keydown(init), JSON.stringify(init)).toBe(false)
  })

  it('prevents the context menu, stray drags and selection outside inputs', () => {
    document.body.innerHTML =
      '<input id="field"><p id="text">words</p><div draggable="true"><img id="inside"></div><img id="loose">'
    const fire = (type, target) => {
      const event = new Event(type, { cancelable: true, bubbles: true })
      target.dispatchEvent(event)
      return event.defaultPrevented
    }
    const byId = (id) => document.getElementById(id)
    expect(fire('contextmenu', byId('field'))).toBe(true)
    expect(fire('dragstart', byId('loose'))).toBe(true)
    expect(fire('dragstart', byId('inside'))).toBe(false)
    expect(fire('selectstart', byId('field'))).toBe(false)
    expect(fire('selectstart', byId('text'))).toBe(true)
    expect(fire('selectstart', byId('text').firstChild)).toBe(true)
  })
})

describe('renderWindowRoot', () => {
  let root
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>'
    window.__TOVANEL_INTERNALS__ = { invoke: vi.fn(() => Promise.resolve(null)) }
  })
  afterEach(() => {
    act(() => root.unmount())
    delete window.__TOVANEL_INTERNALS__
  })

  // [address, root class, monitor index asked for, PIN mode]
  const cases = [
    ['?screensaver=2&pin=1&lang=en', '.screensaver-root', 2, true],
    ['?screensaver=', '.screensaver-root', 0, false],
    ['?screensaver=x&pin=true', '.screensaver-root', Number.NaN, false],
    ['?viewer=1&screensaver=0', '.screensaver-root', 0, false],
    ['?viewer=0', '.iv-root', null, false],
  ]
  it.each(cases)('%s renders %s', async (search, selector, monitor, pinMode) => {
    await act(async () => {
      root = renderWindowRoot(search, document)
    })
    // Its window's own script comes first; a loaded machine loads it late.
    await waitFor(() => expect(document.querySelector(selector)).not.toBeNull(), { timeout: 60000 })
    const invoke = window.__TOVANEL_INTERNALS__.invoke
    const sent = (name) => invoke.mock.calls.filter(([called]) => called === name).map(([, args]) => args)
    if (monitor !== null) {
      expect(sent('load_screensaver_images')).toEqual([{ monitorIndex: monitor }])
      // Only a PIN page sends typed digits to the check.
      for (const key of '1234') {
        await act(async () => document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })))
      }
      expect(sent('verify_screensaver_pin')).toEqual(pinMode ? [{ pin: '1234' }] : [])
    } else {
      expect(sent('viewer_get_session')).toEqual([{}])
    }
    await new Promise((resolve) => requestAnimationFrame(resolve))
    expect(sent('notify_main_ready')).toEqual([])
  })

  it('the main window sends notify_main_ready once after the first frame', async () => {
    // The main page starts its own commands at once; only the ready signal waits
    // for a frame, so none is sent while the root renders.
    const ready = () => window.__TOVANEL_INTERNALS__.invoke.mock.calls.filter(([name]) => name === 'notify_main_ready')
    let duringRender
    await act(async () => {
      root = renderWindowRoot('', document)
      duringRender = ready().length
    })
    expect(duringRender).toBe(0)
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
    expect(ready()).toEqual([['notify_main_ready', {}]])
  })

  it('a main page handed its state sends no ready signal: the window is shown, or stays hidden, as the shell decides', async () => {
    window.__TOVANEL_START__ = { payload: { signedIn: true }, version: '1.0.3' }
    try {
      await act(async () => {
        root = renderWindowRoot('', document)
      })
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
      const names = window.__TOVANEL_INTERNALS__.invoke.mock.calls.map(([name]) => name)
      expect(names).not.toContain('notify_main_ready')
    } finally {
      delete window.__TOVANEL_START__
    }
  })

  it('a failing ready signal is ignored', async () => {
    window.__TOVANEL_INTERNALS__.invoke = vi.fn(() => Promise.reject('no'))
    await act(async () => {
      root = renderWindowRoot('', document)
    })
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
    const names = window.__TOVANEL_INTERNALS__.invoke.mock.calls.map(([name]) => name)
    expect(names.filter((name) => name === 'notify_main_ready')).toHaveLength(1)
  })
})

describe('installRestWhileHidden', () => {
  afterEach(resetPageVisibility)

  it('marks the root element exactly while the page is hidden', () => {
    installRestWhileHidden(document)
    const marked = () => document.documentElement.hasAttribute('data-page-hidden')
    expect(marked()).toBe(false)
    setPageVisibility('hidden')
    expect(marked()).toBe(true)
    setPageVisibility('visible')
    expect(marked()).toBe(false)
  })
})
