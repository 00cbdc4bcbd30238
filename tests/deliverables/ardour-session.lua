-- Runs inside Ardour's headless Lua session tool (ardour7-lua) with the dummy audio backend, in
-- two runs of the tool, as a person closes the program and opens the project again:
--   ardour7-lua ardour-session.lua SESSION_DIR create
--       puts Lowkraft on a stereo track fed by the backend's sine, checks its parameters, compares
--       the track's level with the plug-in active and bypassed, stores settings, saves bypassed
--   ardour7-lua ardour-session.lua SESSION_DIR reopen
--       opens that session, finds the plug-in with its settings and bypass, checks that it still
--       processes, and saves the snapshot "reopened" (bypassed again) for the caller to compare.
-- Every failed check prints a line starting with "FAIL"; the last line is "ardour-session: passed"
-- only if none failed.

local sessionDir = arg[1]
local phase = arg[2]
local sessionName = "lowkraft"
local sampleRate = 48000
local failures = 0

local function check (condition, what)
    if condition then
        print ("ok   " .. what)
    else
        failures = failures + 1
        print ("FAIL " .. what)
    end
    return condition
end

-- The host's parameter list: the processor's ten parameters in their order, then the switch that
-- the VST3 client adds for the host's bypass.
local expectedNames = { "Depth", "Weight", "Bite", "Movement", "Mono lows", "Follow", "Drive",
                        "Kill trench", "Mix", "Output", "Bypass" }
local expectedDefaults = { 0.45, 0.35, 0.2, 0.15, 1, 1, 0, 0, 1, 0.6, 0 } -- host values, 0..1

-- Settings stored with the project: index (0-based, among the control inputs) and host value.
-- Output is +6 dB: (6 - -18) / 30 = 0.8 on the host's 0..1 scale. A boost, so that the reopened
-- plug-in's level cannot come out near the dry sine's by chance (the effect itself adds level).
local storedSettings = { [0] = 0.8, [1] = 0.6, [3] = 0.5, [6] = 1, [7] = 1, [9] = 0.8 }

local function near (a, b, tolerance) return math.abs (a - b) <= tolerance end

local function controlInputs (plugin)
    local list = {}
    for j = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then
            list[#list + 1] = j
        end
    end
    return list
end

-- The track's peak level in dB (louder channel), read once it has settled: the meter follows the
-- signal within a few hundred milliseconds, so poll until two readings agree.
local function settledLevel (track)
    local meter = track:peak_meter ()
    local function read ()
        return math.max (meter:meter_level (0, ARDOUR.MeterType.MeterPeak),
                         meter:meter_level (1, ARDOUR.MeterType.MeterPeak))
    end
    sleep (0.5)
    local previous = read ()
    for _ = 1, 40 do
        sleep (0.25)
        local current = read ()
        if math.abs (current - previous) < 0.05 then return current end
        previous = current
    end
    return previous
end

local function finish ()
    if failures == 0 then
        print ("ardour-session: passed")
    else
        print ("ardour-session: failed (" .. failures .. " checks)")
    end
end

local function findLowkraft (route)
    for i = 0, 15 do
        local proc = route:nth_plugin (i)
        if proc:isnil () then break end
        if proc:name () == "Lowkraft" then return proc end
    end
    return nil
end

-- The session tool's engine and session stay alive until the tool exits; every Lua reference to
-- the session's objects must be gone before a session closes, so each phase is one run.
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
check (backend ~= nil and not backend:isnil (), "dummy audio backend selected")
backend:set_device_name ("Sine Wave")

local function createPhase ()
    -- ---- a new session with one stereo track fed by the backend's sine -------------------------
    local session = create_session (sessionDir, sessionName, sampleRate)
    if not check (session ~= nil, "session created") then
        return
    end

    local found = false
    for info in ARDOUR.LuaAPI.list_plugins ():iter () do
        if info.type == ARDOUR.PluginType.VST3 and info.name == "Lowkraft" then
            found = true
            check (info.creator == "Quillfen Audio", "plug-in list: maker is Quillfen Audio (" .. info.creator .. ")")
            check (info.category == "Fx", "plug-in list: category is Fx (" .. info.category .. ")")
        end
    end
    check (found, "plug-in list holds the VST3 plug-in Lowkraft")

    local tracks = session:new_audio_track (2, 2, nil, 1, "Bass", ARDOUR.PresentationInfo.max_order,
                                            ARDOUR.TrackMode.Normal, true)
    local track = tracks:front ()
    -- Listen to the input whatever the transport does: the sine plays through the track.
    track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    local dryDb = settledLevel (track)
    check (dryDb > -40, string.format ("the sine reaches the track (%.2f dB)", dryDb))

    local proc = ARDOUR.LuaAPI.new_plugin (session, "Lowkraft", ARDOUR.PluginType.VST3, "")
    if not check (not proc:isnil (), "plug-in instantiated") then
        return
    end
    check (track:add_processor_by_index (proc, 0, nil, true) == 0, "plug-in inserted on the track")

    local insert = proc:to_insert ()
    local plugin = insert:plugin (0)
    check (plugin:name () == "Lowkraft", "instance name is Lowkraft")
    check (plugin:maker () == "Quillfen Audio", "instance maker is Quillfen Audio")
    check (insert:natural_input_streams ():n_audio () == 2 and insert:natural_output_streams ():n_audio () == 2,
           "the instance runs 2 in / 2 out")
    check (insert:natural_input_streams ():n_midi () == 0, "no MIDI input")

    local inputs = controlInputs (plugin)
    check (#inputs == #expectedNames, string.format ("%d parameters (%d)", #expectedNames, #inputs))
    for k, j in ipairs (inputs) do
        local value = ARDOUR.LuaAPI.get_processor_param (proc, k - 1, true)
        print (string.format ("     parameter %2d  %-12s %.3f", k - 1, plugin:parameter_label (j), value))
        check (plugin:parameter_label (j) == expectedNames[k], "parameter " .. (k - 1) .. " is " .. tostring (expectedNames[k]))
        if expectedDefaults[k] then
            check (near (value, expectedDefaults[k], 1e-4), "parameter " .. (k - 1) .. " starts at its default")
        end
    end

    -- ---- active and bypassed --------------------------------------------------------------------
    ARDOUR.LuaAPI.set_processor_param (proc, 0, 0.8) -- Depth
    local activeDb = settledLevel (track)
    insert:enable (false)
    local bypassedDb = settledLevel (track)
    print (string.format ("     levels: dry %.2f dB, active %.2f dB, bypassed %.2f dB", dryDb, activeDb, bypassedDb))
    check (not insert:enabled (), "the host's bypass is on")
    check (near (bypassedDb, dryDb, 0.5), "bypassed, the track plays the dry sine")
    check (math.abs (activeDb - bypassedDb) > 1.0, "active at Depth 0.8, the level differs from bypassed by more than 1 dB")
    insert:enable (true)

    -- ---- settings saved with the session ---------------------------------------------------------
    for index, value in pairs (storedSettings) do
        ARDOUR.LuaAPI.set_processor_param (proc, index, value)
    end
    insert:enable (false) -- saved bypassed: the host's bypass travels with the project too
    -- Saved only once the bypass has reached the audio thread: the track plays the dry sine again.
    local savedBypassedDb = settledLevel (track)
    check (near (savedBypassedDb, dryDb, 0.5), string.format ("bypassed again before saving (%.2f dB)", savedBypassedDb))
    check (session:save_state ("", false, false, false, false, false) == 0, "session saved")
end

local function reopenPhase ()
    local session = load_session (sessionDir, sessionName)
    if not check (session ~= nil, "session reopened") then
        return
    end
    local track = session:route_by_name ("Bass")
    check (not track:isnil (), "track Bass is back")
    local proc = findLowkraft (track)
    if not check (proc ~= nil, "Lowkraft is back on the track") then
        return
    end
    local insert = proc:to_insert ()
    local plugin = insert:plugin (0)
    check (not insert:enabled (), "the host's bypass came back on")
    for k, j in ipairs (controlInputs (plugin)) do
        local index = k - 1
        local value = ARDOUR.LuaAPI.get_processor_param (proc, index, true)
        local expected = storedSettings[index] or expectedDefaults[k]
        if index == #expectedNames - 1 then expected = 1 end -- Bypass
        check (near (value, expected, 1e-3),
               string.format ("%s came back as %.3f (%.3f)", plugin:parameter_label (j), expected, value))
    end

    -- The backend's sine need not have the same pitch in every run, so levels are compared within
    -- this run only.
    local dryDb = settledLevel (track) -- bypassed: the dry sine
    check (dryDb > -40, string.format ("the sine reaches the track (%.2f dB)", dryDb))
    insert:enable (true)
    local reopenedDb = settledLevel (track)
    print (string.format ("     levels: bypassed %.2f dB, active %.2f dB", dryDb, reopenedDb))
    check (math.abs (reopenedDb - dryDb) > 1.0, "reopened and active, the plug-in processes the sine")

    -- A second snapshot of the reopened session, bypassed again, so that the caller can compare the
    -- plug-in's state block before and after the round trip.
    insert:enable (false)
    local bypassedAgainDb = settledLevel (track)
    check (near (bypassedAgainDb, dryDb, 0.5), string.format ("bypassed again before saving (%.2f dB)", bypassedAgainDb))
    check (session:save_state ("reopened", false, false, false, false, false) == 0, "reopened session saved as a snapshot")
end

if phase == "create" then
    createPhase ()
elseif phase == "reopen" then
    reopenPhase ()
else
    check (false, "phase is create or reopen (" .. tostring (phase) .. ")")
end
finish ()
